// SPDX-License-Identifier: MIT
#pragma once
// The end of a command, on the main thread: the new sound is published
// through the BufferPublisher, the sound it replaces becomes the revert
// snapshot (moved, never copied), and the sideband history continues from
// the run. The render thread goes on playing throughout: BufferPublisher
// hands the replaced block back only once no render call can hold it.

#include "commands/command_compute.h"
#include "core/app_state.h"
#include "core/buffer_publisher.h"
#include "core/revert.h"

namespace qelp {

// What a commit changes: the published buffer, the sideband history, the
// snapshot.
struct CommandTarget {
  BufferPublisher& buffer;
  HilbertHistory& hilbert_xv;
  undo_struct& undo;

  static CommandTarget of(AppState& app, undo_struct& undo) {
    return {app.buffer, app.hilbert_xv, undo};
  }
};

// keep: the replaced sound (or, for a revert, the sound exchanged out) is the
// new snapshot. drop: no snapshot is left at all, for a front end that knows
// no revert will read it (qelp-batch with no revert before the next
// operation).
enum class Snapshot { keep, drop };

// Publishes a finished result and stores its history; returns the block it
// replaced. A result that is not done changes nothing (an empty block back).
SampleBlock publish(Computed&& result, BufferPublisher& buffer, HilbertHistory& hilbert_xv);

// publish, then the replaced block becomes the snapshot (keep) or is freed
// with the old snapshot (drop). False, with nothing changed, when the result
// is not done.
bool commit(Computed&& result, CommandTarget target, Snapshot snapshot = Snapshot::keep);

// The revert command: exchanges the sound and the snapshot when there is one
// (true); with drop, the sound exchanged out is not kept.
bool commitRevert(CommandTarget target, Snapshot snapshot = Snapshot::keep);

}  // namespace qelp
