// SPDX-License-Identifier: MIT
#include "core/sample_block.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qelp {

// Allocates and copies sample storage, reporting a failure as nullopt. copyOf builds on allocate,
// while shrinkTo changes only the counted size, never raising it, and leaves the storage as long
// as it was.
std::optional<SampleBlock> SampleBlock::allocate(int64_t count, int64_t spare) {
  if (count < 0 || spare < 0) return std::nullopt;
  SampleBlock block;
  const int64_t total = count + spare;
  if (total == 0) return block;
  if (static_cast<uint64_t>(total) > std::numeric_limits<size_t>::max() / sizeof(float)) {
    return std::nullopt;
  }
  void* p = std::calloc(static_cast<size_t>(total), sizeof(float));
  if (p == nullptr) return std::nullopt;
  block.storage_.reset(static_cast<float*>(p));
  block.size_ = count;
  return block;
}

std::optional<SampleBlock> SampleBlock::copyOf(std::span<const float> samples) {
  auto block = allocate(static_cast<int64_t>(samples.size()));
  // An empty block has null data, which memcpy must not be given even for zero bytes.
  if (block && !samples.empty()) {
    std::memcpy(block->data(), samples.data(), samples.size_bytes());
  }
  return block;
}

void SampleBlock::shrinkTo(int64_t count) { size_ = std::clamp<int64_t>(count, 0, size_); }

}  // namespace qelp
