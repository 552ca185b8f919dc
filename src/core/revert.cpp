// SPDX-License-Identifier: MIT
#include "core/revert.h"

#include <span>
#include <utility>

namespace qelp {

// Keeps one snapshot, which make_revert fills and revert swaps with the published buffer, so a
// second revert undoes the first.
bool undo_struct::make_revert(const float* samples, int64_t count) {
  if (count < 0) return false;
  auto copy = SampleBlock::copyOf({samples, static_cast<size_t>(count)});
  if (!copy) return false;
  buf = std::move(*copy);
  bufsize = count;
  return true;
}

void undo_struct::revert(BufferPublisher& buffer) {
  if (buf.data() == nullptr || bufsize == 0) return;
  SampleBlock previous = buffer.replace(std::move(buf));
  // The size is read before previous is moved from.
  bufsize = previous.size();
  buf = std::move(previous);
}

}  // namespace qelp
