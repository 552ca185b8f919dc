// SPDX-License-Identifier: MIT
#pragma once
// Reading the samples of a raw file into a fresh block, in several ranges at
// once for large files, each slice fixed up (byte order, non-finite values)
// right after it is read while it is still in the cache.

#include <cstdint>
#include <span>

namespace qelp {

// Reads into.size() samples from the start of the open file `fd` with
// positioned reads (the file offset is not used), reversing the bytes of each
// when `swap` is set and replacing every value that is not finite by 0.0.
// Like one sequential read, it stops at the first place the file ends or
// fails: every sample from there on is left 0.0, whatever the later ranges
// read. Returns the number of samples read.
int64_t readSampleRanges(int fd, std::span<float> into, bool swap, int ranges);

}  // namespace qelp
