// SPDX-License-Identifier: MIT
#include "files/parallel_ranges.h"

#include <algorithm>
#include <thread>

#include "core/parallel.h"

namespace qelp {

// Turns a pass's byte count into a number of ranges, taking the smallest of three limits.
int rangesFor(uint64_t bytes) {
  constexpr uint64_t kSerialBelow = uint64_t{32} << 20;
  constexpr uint64_t kBytesPerRange = uint64_t{16} << 20;
  constexpr unsigned kMaxRanges = 8;
  if (bytes < kSerialBelow) return 1;
  const unsigned cores = usableCores();
  const uint64_t bySize = bytes / kBytesPerRange;
  // With 100 MiB and 8 usable cores this is min(6, 4, 8) = 4; a single core halves to 0, so it is
  // raised to 1.
  return static_cast<int>(std::max<uint64_t>(
      1, std::min<uint64_t>({bySize, uint64_t{std::max(1u, cores / 2)}, kMaxRanges})));
}

}  // namespace qelp
