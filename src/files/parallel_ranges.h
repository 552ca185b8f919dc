// SPDX-License-Identifier: MIT
#pragma once
// Large buffers are loaded and scanned by a few threads at once, each over
// its own contiguous range (core/parallel.h splits them). One thread alone
// cannot keep up with the memory system on a file of hundreds of megabytes:
// most of the time goes into faulting in and filling fresh pages, which
// scales with the number of cores. Every use here is order independent
// (disjoint writes, or a maximum), so the result is the same bit for bit
// whatever the number of ranges.

#include <cstddef>
#include <cstdint>

namespace qelp {

// How many ranges a pass over `bytes` of samples is split into: 1 below
// 32 MiB, then one per 16 MiB up to half the cores, at most 8.
int rangesFor(uint64_t bytes);

// Ranges start at multiples of this many samples (1 MiB of floats), so that
// the reads of different threads never share a page.
inline constexpr size_t kRangeAlignment = size_t{1} << 18;

}  // namespace qelp
