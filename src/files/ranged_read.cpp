// SPDX-License-Identifier: MIT
#include "files/ranged_read.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/parallel.h"
#include "files/parallel_ranges.h"
#include "files/sample_kernels.h"

namespace qelp {
namespace {

constexpr size_t kSliceSamples = size_t{1} << 18;  // 1 MiB

// Fills [begin, end) of `into`; returns where it stopped (end unless the file
// ended or a read failed).
size_t readRange(int fd, std::span<float> into, size_t begin, size_t end, bool swap) {
  auto* bytes = reinterpret_cast<unsigned char*>(into.data());
  for (size_t at = begin; at < end;) {
    const size_t want = std::min(kSliceSamples, end - at) * sizeof(float);
    size_t got = 0;
    while (got < want) {
      const ssize_t n = pread(fd, bytes + at * sizeof(float) + got, want - got,
                              static_cast<off_t>(at * sizeof(float) + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    const size_t whole = got / sizeof(float);
    swapAndZeroNonFinite(into.subspan(at, whole), swap);
    at += whole;
    if (got < want) return at;
  }
  return end;
}

}  // namespace

int64_t readSampleRanges(int fd, std::span<float> into, bool swap, int ranges) {
  std::vector<size_t> ends(static_cast<size_t>(std::max(ranges, 1)));
  std::vector<size_t> reached(ends.size());
  runChunks(0, static_cast<int64_t>(into.size()), static_cast<int>(ends.size()),
            static_cast<int64_t>(kRangeAlignment), [&](int index, int64_t begin, int64_t end) {
              const auto i = static_cast<size_t>(index);
              ends[i] = static_cast<size_t>(end);
              reached[i] = readRange(fd, into, static_cast<size_t>(begin), ends[i], swap);
            });
  for (size_t i = 0; i < ends.size(); ++i) {
    if (reached[i] < ends[i]) {
      // What a sequential read would have left: nothing after the first gap,
      // not even the bytes of a partly read sample.
      std::memset(into.data() + reached[i], 0, (into.size() - reached[i]) * sizeof(float));
      return static_cast<int64_t>(reached[i]);
    }
  }
  return static_cast<int64_t>(into.size());
}

}  // namespace qelp
