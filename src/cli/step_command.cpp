// SPDX-License-Identifier: MIT
#include "cli/step_command.h"

namespace qelp::batch {

std::optional<Command> commandOf(const Step& step) {
  switch (step.kind) {
    case StepKind::Resample:
      return ResampleParams{step.factor};
    case StepKind::Am:
      return AmParams{step.carrier, step.index};
    case StepKind::Lsb:
    case StepKind::Usb:
      // Both sidebands share one command, told apart by its first field: true for usb, false for
      // lsb.
      return SidebandParams{step.kind == StepKind::Usb, step.carrier, step.index};
    case StepKind::Pm:
      // The envelope rate passes as typed; checkEntries holds it to 4..32 later.
      return PmParams{step.carrier, step.index, step.envRate};
    case StepKind::Hd:
      return step.hd;
    case StepKind::Gain:
      return GainParams{GainMode::gain, step.level};
    case StepKind::Norm:
      return GainParams{GainMode::peak, step.level};
    case StepKind::Loudness:
      return GainParams{GainMode::loudness, step.level};
    case StepKind::Revert:
      return RevertParams{};
    case StepKind::Play:
    case StepKind::Info:
      // runStep handles info before it asks for a command, so there nullopt means play.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qelp::batch
