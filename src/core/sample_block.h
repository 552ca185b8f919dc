// SPDX-License-Identifier: MIT
#pragma once
// Owning storage for one run of mono samples.
//
// Storage comes from calloc, so it is zero-filled at allocation without a
// separate pass (large blocks are fresh zero pages from the kernel). A block
// may carry spare zero samples past its size; nothing may rely on them.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "core/malloc_storage.h"

namespace qelp {

class SampleBlock {
 public:
  SampleBlock() = default;

  // Zero-filled storage for count + spare samples, or nullopt when memory is
  // short. A count of 0 with no spare gives an empty block with no storage.
  static std::optional<SampleBlock> allocate(int64_t count, int64_t spare = 0);

  // A zero-filled copy of samples (no spare), or nullopt when memory is short.
  static std::optional<SampleBlock> copyOf(std::span<const float> samples);

  float* data() { return storage_.get(); }
  const float* data() const { return storage_.get(); }
  int64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  std::span<float> samples() { return {storage_.get(), static_cast<size_t>(size_)}; }
  std::span<const float> samples() const {
    return {storage_.get(), static_cast<size_t>(size_)};
  }

  // Shortens the counted length without moving the storage.
  void shrinkTo(int64_t count);

 private:
  MallocArray<float> storage_;
  int64_t size_ = 0;
};

}  // namespace qelp
