// SPDX-License-Identifier: MIT
#include "dsp/finite_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/parallel.h"
#include "dsp/loop_hints.h"

namespace qelp {
namespace {

// A pass that only reads is bound by memory: below 4 M samples a thread of
// its own costs more than it saves (the same bound as the gain's scale).
constexpr int64_t kMinChunk = 1 << 22;
// Samples between two looks at whether a non-finite one was seen.
constexpr int64_t kBlock = 1 << 14;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

bool rangeFinite(const float* x, int64_t begin, int64_t end) {
  for (int64_t n0 = begin; n0 < end; n0 += kBlock) {
    const int64_t count = std::min(kBlock, end - n0);
    unsigned outside = 0;
    QELP_INDEPENDENT_ITERATIONS
    for (int64_t k = n0; k < n0 + count; k++) {
      // A NaN fails the comparison too.
      outside |= std::fabs(x[k]) <= kLargestFloat ? 0u : 1u;
    }
    if (outside != 0) return false;
  }
  return true;
}

}  // namespace

bool allFinite(std::span<const float> x, unsigned threads) {
  std::atomic<bool> finite{true};
  parallelChunks(0, static_cast<int64_t>(x.size()), kMinChunk, threads,
                 [&](int, int64_t begin, int64_t end) {
                   if (!rangeFinite(x.data(), begin, end)) {
                     finite.store(false, std::memory_order_relaxed);
                   }
                 });
  return finite.load(std::memory_order_relaxed);
}

}  // namespace qelp
