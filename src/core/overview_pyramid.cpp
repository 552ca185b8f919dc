// SPDX-License-Identifier: MIT
#include "core/overview_pyramid.h"

#include <algorithm>

#include "core/parallel.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/overview_pyramid.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qelp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The scalar rules "if (x < min) min = x" and "if (x > max) max = x", lane by
// lane: a NaN fails both comparisons and is left out. The running values
// therefore never hold a NaN, so combining them with Min/Max is safe.
template <class D>
HWY_INLINE MinMax MinMaxRun(D d, const float* HWY_RESTRICT x, size_t count) {
  const size_t N = hn::Lanes(d);
  // Two pairs of running values hide the comparison latency.
  auto lo0 = hn::Set(d, MinMax::empty().min);
  auto hi0 = hn::Set(d, MinMax::empty().max);
  auto lo1 = lo0;
  auto hi1 = hi0;
  size_t i = 0;
  for (; i + 2 * N <= count; i += 2 * N) {
    const auto v0 = hn::LoadU(d, x + i);
    const auto v1 = hn::LoadU(d, x + i + N);
    lo0 = hn::IfThenElse(hn::Lt(v0, lo0), v0, lo0);
    hi0 = hn::IfThenElse(hn::Gt(v0, hi0), v0, hi0);
    lo1 = hn::IfThenElse(hn::Lt(v1, lo1), v1, lo1);
    hi1 = hn::IfThenElse(hn::Gt(v1, hi1), v1, hi1);
  }
  for (; i + N <= count; i += N) {
    const auto v = hn::LoadU(d, x + i);
    lo0 = hn::IfThenElse(hn::Lt(v, lo0), v, lo0);
    hi0 = hn::IfThenElse(hn::Gt(v, hi0), v, hi0);
  }
  // The lanes are combined here rather than with MinOfLanes/MaxOfLanes: some
  // Highway versions start those reductions from the largest finite value,
  // which turns a column of -inf into -FLT_MAX.
  HWY_ALIGN float lows[HWY_MAX_BYTES / sizeof(float)];
  HWY_ALIGN float highs[HWY_MAX_BYTES / sizeof(float)];
  hn::Store(hn::Min(lo0, lo1), d, lows);
  hn::Store(hn::Max(hi0, hi1), d, highs);
  MinMax m = MinMax::empty();
  for (size_t lane = 0; lane < N; ++lane) m.extend({lows[lane], highs[lane]});
  // Walked by pointer: with the index, GCC 14 cannot see that count is a
  // real span's length and warns of an overflow that cannot happen.
  for (const float* p = x + i; p != x + count; ++p) m.extend({*p, *p});
  return m;
}

MinMax MinMaxOfSpan(const float* HWY_RESTRICT x, size_t count) {
  return MinMaxRun(hn::ScalableTag<float>(), x, count);
}

// Level-0 entries of `count` samples that start on a block boundary: one per
// block, the last one for what is left.
void MinMaxOfBlocks(const float* HWY_RESTRICT x, size_t count, MinMax* HWY_RESTRICT out) {
  const hn::ScalableTag<float> d;
  constexpr auto kBlock = static_cast<size_t>(kOverviewBlock);
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) *out++ = MinMaxRun(d, x + i, kBlock);
  if (i < count) *out = MinMaxRun(d, x + i, count - i);
}

}  // namespace HWY_NAMESPACE
}  // namespace qelp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(MinMaxOfSpan);
HWY_EXPORT(MinMaxOfBlocks);

namespace {

// Blocks one thread scans between looks at the cancel flag (1 M samples,
// about a millisecond), and the least it is given at all.
constexpr int64_t kBlocksBetweenCancelChecks = 4096;
constexpr int64_t kMinBlocksPerThread = 4096;

int64_t blocksFor(int64_t samples) {
  return (samples + kOverviewBlock - 1) / kOverviewBlock;
}

MinMax plainMinMax(const float* x, int64_t count) {
  MinMax m = MinMax::empty();
  for (int64_t i = 0; i < count; ++i) {
    if (x[i] < m.min) m.min = x[i];
    if (x[i] > m.max) m.max = x[i];
  }
  return m;
}

// The column's samples: [b(c), b(c + 1)), or the one at b(c) when that is empty.
struct SampleRange {
  int64_t begin;
  int64_t end;
};

SampleRange columnRange(int64_t first, int64_t end, int count, int column) {
  const int64_t begin = overviewColumnStart(first, end, count, column);
  return {begin, std::max(begin + 1, overviewColumnStart(first, end, count, column + 1))};
}

bool validQuery(int64_t first, int64_t end, int count) {
  return count >= 1 && first >= 0 && first < end;
}

// A column's samples that the sound has.
SampleRange withinSound(SampleRange r, std::span<const float> samples) {
  const auto size = static_cast<int64_t>(samples.size());
  return {std::min(r.begin, size), std::min(r.end, size)};
}

}  // namespace

int64_t overviewColumnStart(int64_t firstSample, int64_t endSample, int columnCount, int column) {
  const int64_t length = std::max<int64_t>(0, endSample - firstSample);
  // length * column can pass 2^63 only for absurd sounds; 128 bits make it exact anyway.
  return firstSample +
         static_cast<int64_t>(static_cast<__int128>(length) * column / std::max(columnCount, 1));
}

MinMax minMaxOf(std::span<const float> x) {
  return HWY_DYNAMIC_DISPATCH(MinMaxOfSpan)(x.data(), x.size());
}

void OverviewPyramid::addUpperLevels() {
  while (levels_.back().size() > 1) {
    const std::vector<MinMax>& below = levels_.back();
    std::vector<MinMax> next((below.size() + 1) / 2);
    for (size_t k = 0; k < next.size(); ++k) {
      next[k] = below[2 * k];
      if (2 * k + 1 < below.size()) next[k].extend(below[2 * k + 1]);
    }
    levels_.push_back(std::move(next));
  }
}

std::optional<OverviewPyramid> buildOverview(std::span<const float> samples,
                                             const std::atomic<bool>* cancel, unsigned threads) {
  const auto count = static_cast<int64_t>(samples.size());
  OverviewPyramid pyramid;
  pyramid.sampleCount_ = count;
  std::vector<MinMax>& level0 = pyramid.levels_[0];
  level0.resize(static_cast<size_t>(blocksFor(count)));

  const auto cancelled = [cancel] {
    // Only a stop request: nothing is published through it, so relaxed.
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
  };
  const auto blocks = static_cast<int64_t>(level0.size());
  const int chunks =
      chunkCount(0, blocks, kMinBlocksPerThread, threads == 0 ? usableCores() : threads);
  // Each piece writes its own entries of level 0, so the pieces share nothing.
  runChunks(0, blocks, chunks, 1, [&](int, int64_t begin, int64_t end) {
    for (int64_t b = begin; b < end; b += kBlocksBetweenCancelChecks) {
      if (cancelled()) return;
      const int64_t stop = std::min(end, b + kBlocksBetweenCancelChecks);
      const int64_t first = b * kOverviewBlock;
      const int64_t last = std::min(count, stop * kOverviewBlock);
      HWY_DYNAMIC_DISPATCH(MinMaxOfBlocks)
      (samples.data() + first, static_cast<size_t>(last - first), level0.data() + b);
    }
  });
  if (cancelled()) return std::nullopt;
  pyramid.addUpperLevels();
  return pyramid;
}

OverviewPyramid buildOverviewPlain(std::span<const float> samples) {
  const auto count = static_cast<int64_t>(samples.size());
  OverviewPyramid pyramid;
  pyramid.sampleCount_ = count;
  std::vector<MinMax>& level0 = pyramid.levels_[0];
  for (int64_t first = 0; first < count; first += kOverviewBlock) {
    level0.push_back(plainMinMax(samples.data() + first, std::min(kOverviewBlock, count - first)));
  }
  pyramid.addUpperLevels();
  return pyramid;
}

MinMax OverviewPyramid::range(std::span<const float> samples, int64_t begin, int64_t end) const {
  begin = std::max<int64_t>(begin, 0);
  end = std::min({end, sampleCount_, static_cast<int64_t>(samples.size())});
  if (end - begin < 2 * kOverviewBlock) {
    if (end <= begin) return MinMax::empty();
    return minMaxOf(samples.subspan(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
  }
  // The whole blocks inside, and the ragged samples before and after them.
  int64_t lo = (begin + kOverviewBlock - 1) / kOverviewBlock;
  int64_t hi = end / kOverviewBlock;
  MinMax m = minMaxOf(samples.subspan(static_cast<size_t>(begin),
                                      static_cast<size_t>(lo * kOverviewBlock - begin)));
  m.extend(minMaxOf(samples.subspan(static_cast<size_t>(hi * kOverviewBlock),
                                    static_cast<size_t>(end - hi * kOverviewBlock))));
  // Entries [lo, hi) of level 0, taken from the coarsest levels that fit: an
  // odd left end or right end is one entry of this level; the rest pairs up
  // into the level above.
  for (size_t l = 0; lo < hi; ++l) {
    const std::vector<MinMax>& entries = levels_[l];
    if (lo & 1) m.extend(entries[static_cast<size_t>(lo++)]);
    if (hi & 1) m.extend(entries[static_cast<size_t>(--hi)]);
    lo >>= 1;
    hi >>= 1;
  }
  return m;
}

std::vector<MinMax> OverviewPyramid::columns(std::span<const float> samples, int64_t firstSample,
                                             int64_t endSample, int columnCount) const {
  return columns(samples, firstSample, endSample, columnCount, 0, columnCount);
}

std::vector<MinMax> OverviewPyramid::columns(std::span<const float> samples, int64_t firstSample,
                                             int64_t endSample, int columnCount, int columnBegin,
                                             int columnEnd) const {
  std::vector<MinMax> out;
  if (!validQuery(firstSample, endSample, columnCount) ||
      static_cast<int64_t>(samples.size()) != sampleCount_) {
    return out;
  }
  columnBegin = std::clamp(columnBegin, 0, columnCount);
  columnEnd = std::clamp(columnEnd, columnBegin, columnCount);
  out.reserve(static_cast<size_t>(columnEnd - columnBegin));
  for (int c = columnBegin; c < columnEnd; ++c) {
    const SampleRange r = columnRange(firstSample, endSample, columnCount, c);
    out.push_back(range(samples, r.begin, r.end));
  }
  return out;
}

std::vector<MinMax> scanColumns(std::span<const float> samples, int64_t firstSample,
                                int64_t endSample, int columnCount, int columnBegin,
                                int columnEnd) {
  std::vector<MinMax> out;
  if (!validQuery(firstSample, endSample, columnCount)) return out;
  columnBegin = std::clamp(columnBegin, 0, columnCount);
  columnEnd = std::clamp(columnEnd, columnBegin, columnCount);
  out.reserve(static_cast<size_t>(columnEnd - columnBegin));
  for (int c = columnBegin; c < columnEnd; ++c) {
    const SampleRange r = withinSound(columnRange(firstSample, endSample, columnCount, c), samples);
    out.push_back(minMaxOf(
        samples.subspan(static_cast<size_t>(r.begin), static_cast<size_t>(r.end - r.begin))));
  }
  return out;
}

}  // namespace qelp
#endif  // HWY_ONCE
