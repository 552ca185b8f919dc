// SPDX-License-Identifier: MIT
#pragma once
// Whether every sample of a result is a finite float: the last look a command
// takes before a result may replace the sound. An operation's entries alone
// cannot tell whether its result fits the floats (an AM index of 10 is fine
// on a quiet sound and overflows on one near full scale), so the result is
// looked at instead, once, after the kernel.

#include <span>

namespace qelp {

// True when no sample is infinite or NaN. Long results are split over
// `threads` threads (0: dspThreads()), as the gain's scale is.
bool allFinite(std::span<const float> x, unsigned threads = 0);

}  // namespace qelp
