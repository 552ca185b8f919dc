// SPDX-License-Identifier: MIT
#pragma once
// One level of undo: the snapshot taken just before an operation runs, and the
// exchange of the snapshot with the current buffer.
//
// The snapshot is never seen by the render thread while the delegate may write
// it. A revert publishes the snapshot's block as the current buffer and takes
// back the previous current block, once the render thread has let go of it,
// as the new snapshot: an O(1) exchange with no copy.

#include <cstdint>

#include "core/buffer_publisher.h"
#include "core/sample_block.h"

namespace qelp {

struct undo_struct {
  SampleBlock buf;      // exactly bufsize samples
  int64_t bufsize = 0;  // > 0 once a snapshot is available

  // Copies count samples. On allocation failure the previous snapshot stays
  // and false is returned.
  bool make_revert(const float* samples, int64_t count);

  // Exchanges the current buffer and the snapshot; nothing happens without a
  // snapshot.
  void revert(BufferPublisher& buffer);

  // The revert command: reverts when a snapshot is available.
  void revertAction(BufferPublisher& buffer) {
    if (bufsize > 0) revert(buffer);
  }
};

}  // namespace qelp
