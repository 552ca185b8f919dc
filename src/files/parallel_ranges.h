#pragma once
// Large buffers are loaded and scanned by a few threads at once, each over
// its own contiguous range. One thread alone cannot keep up with the memory
// system on a file of hundreds of megabytes: most of the time goes into
// faulting in and filling fresh pages, which scales with the number of cores.
//
// Every use here is order independent (disjoint writes, or a maximum), so the
// result is the same bit for bit whatever the number of ranges.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace qelp {

// How many ranges a pass over `bytes` of samples is split into: 1 below
// 32 MiB, then one per 16 MiB up to half the cores, at most 8.
int rangesFor(uint64_t bytes);

// Ranges start at multiples of this many samples (1 MiB of floats).
inline constexpr size_t kRangeAlignment = size_t{1} << 18;

// Runs fn(index, begin, end) for `parts` contiguous ranges covering
// [0, count): the first in the calling thread, the others in threads of their
// own. A range whose thread cannot be started runs in the calling thread.
template <typename Fn>
void forEachRange(size_t count, int parts, Fn&& fn) {
  parts = std::max(parts, 1);
  size_t per = (count + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
  per = (per + kRangeAlignment - 1) / kRangeAlignment * kRangeAlignment;
  std::vector<std::thread> threads;
  for (int i = 1; i < parts; ++i) {
    const size_t begin = std::min(count, per * static_cast<size_t>(i));
    const size_t end = std::min(count, begin + per);
    try {
      threads.emplace_back([&fn, i, begin, end] { fn(i, begin, end); });
    } catch (...) {
      fn(i, begin, end);
    }
  }
  fn(0, size_t{0}, std::min(count, per));
  for (std::thread& t : threads) t.join();
}

}  // namespace qelp
