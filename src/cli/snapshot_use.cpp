#include "cli/snapshot_use.h"

#include "dsp/sheet_rules.h"

namespace qelp::batch {

bool replacesSnapshot(const Step& step) {
  switch (step.kind) {
    case StepKind::Resample:
      return true;
    case StepKind::Am:
    case StepKind::Lsb:
    case StepKind::Usb:
    case StepKind::Pm:
      return modulationEntriesValid(step.carrier, step.index);
    case StepKind::Hd: {
      std::vector<HeldEntry> held;
      const HdParams params = holdHdEntries(step.hd, held);
      return params.two || params.four;
    }
    case StepKind::Revert:
    case StepKind::Play:
      return false;
  }
  return false;
}

bool snapshotReadLater(const std::vector<Step>& steps, size_t k) {
  for (size_t s = k + 1; s < steps.size(); s++) {
    if (steps[s].kind == StepKind::Revert) return true;
    if (replacesSnapshot(steps[s])) return false;
  }
  return false;
}

}  // namespace qelp::batch
