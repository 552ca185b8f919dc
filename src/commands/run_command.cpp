// SPDX-License-Identifier: MIT
#include "commands/run_command.h"

#include <span>
#include <utility>

#include "commands/command_compute.h"
#include "commands/command_label.h"
#include "commands/command_log.h"
#include "core/log.h"

namespace qelp {

// Takes one command from check to report on the calling thread. One view of the published buffer
// supplies the length for the check and the log and the samples for compute, and only a commit at
// the end replaces that buffer. A command that does not pass the check returns early with its
// label, held entries and result filled in.
CommandReport runCommand(const Command& command, AppState& app, undo_struct& undo,
                         Snapshot snapshot, const WorkControl& control) {
  const BufferView view = app.current();
  Checked checked = check(command, view.fBuffersize, app.R);
  CommandReport report{commandLabel(checked.params), std::move(checked.held), checked.result()};
  if (!checked.runs()) {
    if (checked.verdict == Verdict::nothing && std::holds_alternative<ResampleParams>(command)) {
      logf("Nothing to resample\n");
    }
    return report;
  }

  const CommandTarget target = CommandTarget::of(app, undo);
  // Reverts branch off here because compute refuses them; the exchange needs only the target.
  if (std::holds_alternative<RevertParams>(checked.params)) {
    report.changed = commitRevert(target, snapshot);
    return report;
  }

  logCommandStart(checked.params, view.fBuffersize, app.R);
  if (snapshot == Snapshot::drop) undo = undo_struct{};
  Computed computed =
      compute(std::span<const float>(view.fBuffer, static_cast<size_t>(view.fBuffersize)), app.R,
              checked.params, app.hilbert_xv, control);
  switch (computed.status) {
    case ComputeStatus::done:
      // The commit replaces the block that view points to, so view must not be read after this.
      report.changed = commit(std::move(computed), target, snapshot);
      break;
    case ComputeStatus::refused:
      report.result = OpResult::refused(computed.reason);
      break;
    case ComputeStatus::cancelled:
      report.cancelled = true;
      break;
  }
  return report;
}

}  // namespace qelp
