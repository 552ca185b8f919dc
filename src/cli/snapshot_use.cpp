// SPDX-License-Identifier: MIT
#include "cli/snapshot_use.h"

#include <variant>

#include "cli/step_command.h"
#include "commands/command_check.h"

namespace qelp::batch {

bool replacesSnapshot(const Step& step) {
  const std::optional<Command> command = commandOf(step);
  // A revert exchanges the snapshot and does not count here; play and info have no command.
  if (!command || std::holds_alternative<RevertParams>(*command)) return false;
  return checkEntries(*command).runs();
}

bool snapshotReadLater(const std::vector<Step>& steps, size_t k) {
  // From the first step, "gain, play, revert" gives true, while "gain, norm, revert" gives false.
  for (size_t s = k + 1; s < steps.size(); s++) {
    if (steps[s].kind == StepKind::Revert) return true;
    if (replacesSnapshot(steps[s])) return false;
  }
  return false;
}

}  // namespace qelp::batch
