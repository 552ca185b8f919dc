// SPDX-License-Identifier: MIT
#pragma once
// Counts the bytes the process holds from malloc and friends, and the peak
// since the last reset, by wrapping the C library's allocator.

#include <cstdint>

namespace qelp::bench {

int64_t liveBytes();
// Starts a new peak at the current level; peakBytes() − the returned level is
// what a piece of work held at most beyond what was there before.
int64_t resetPeak();
int64_t peakBytes();

}  // namespace qelp::bench
