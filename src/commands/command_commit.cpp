// SPDX-License-Identifier: MIT
#include "commands/command_commit.h"

#include <utility>

namespace qelp {

SampleBlock publish(Computed&& result, BufferPublisher& buffer, HilbertHistory& hilbert_xv) {
  if (!result.done()) return {};
  SampleBlock replaced = buffer.replace(std::move(result.block));
  hilbert_xv = result.history;
  return replaced;
}

bool commit(Computed&& result, CommandTarget target, Snapshot snapshot) {
  if (!result.done()) return false;
  SampleBlock replaced = publish(std::move(result), target.buffer, target.hilbert_xv);
  if (snapshot == Snapshot::drop) {
    target.undo = undo_struct{};
    return true;
  }
  // The replaced block is exactly the sound before the command: make_revert
  // would have copied these very samples.
  target.undo.bufsize = replaced.size();
  target.undo.buf = std::move(replaced);
  return true;
}

bool commitRevert(CommandTarget target, Snapshot snapshot) {
  const bool available = target.undo.bufsize > 0;
  target.undo.revertAction(target.buffer);
  if (snapshot == Snapshot::drop) target.undo = undo_struct{};
  return available;
}

}  // namespace qelp
