// SPDX-License-Identifier: MIT
#pragma once
// A whole command in one call on the calling thread: check, compute, commit,
// report. qelp-batch runs every step through it; the window can until it runs
// compute on a worker (then it calls check, compute and commit itself).

#include <string>
#include <vector>

#include "commands/command_check.h"
#include "commands/command_commit.h"
#include "commands/command_params.h"
#include "commands/held_entry.h"
#include "core/app_state.h"
#include "core/op_result.h"
#include "core/revert.h"
#include "core/work_control.h"

namespace qelp {

struct CommandReport {
  std::string label;            // the command with its held parameters
  std::vector<HeldEntry> held;  // entries held to their range
  OpResult result;              // the refusal, if any
  bool changed = false;         // the sound was replaced (and the snapshot with it)
  bool cancelled = false;       // the control's flag stopped it; nothing changed
};

// Checks the command on the published sound, computes it, commits it and says
// what happened. Main thread (it publishes). A refused or cancelled command
// changes neither the sound, nor the snapshot, nor the sideband history. With
// Snapshot::drop the old snapshot is let go before the computation, so the
// run holds one sound fewer while it computes.
CommandReport runCommand(const Command& command, AppState& app, undo_struct& undo,
                         Snapshot snapshot = Snapshot::keep,
                         const WorkControl& control = kNoControl);

}  // namespace qelp
