// SPDX-License-Identifier: MIT
// The overview pyramid on every target this processor runs: its levels against
// the plain scalar build, and its column queries against a brute-force scan of
// the samples each column covers.

#include "core/overview_pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/simd_targets.h"

namespace qelp {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The definition, one sample at a time: "x < min", "x > max" from the empty pair.
MinMax bruteMinMax(const std::vector<float>& x, int64_t begin, int64_t end) {
  MinMax m = MinMax::empty();
  for (int64_t i = begin; i < end; ++i) {
    const float v = x[static_cast<size_t>(i)];
    if (v < m.min) m.min = v;
    if (v > m.max) m.max = v;
  }
  return m;
}

// Column c: [first + floor(L c / n), first + floor(L (c + 1) / n)), or the one
// sample at its start when that is empty.
std::vector<MinMax> bruteColumns(const std::vector<float>& x, int64_t first, int64_t end, int n) {
  std::vector<MinMax> out;
  const int64_t length = end - first;
  for (int c = 0; c < n; ++c) {
    const int64_t b0 = first + length * c / n;
    int64_t b1 = first + length * (c + 1) / n;
    if (b1 <= b0) b1 = b0 + 1;
    out.push_back(bruteMinMax(x, b0, b1));
  }
  return out;
}

bool same(const MinMax& a, const MinMax& b) {
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
  return a.min == b.min && a.max == b.max;
}

::testing::AssertionResult sameColumns(const std::vector<MinMax>& got,
                                       const std::vector<MinMax>& want) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " columns, want " << want.size();
  }
  for (size_t c = 0; c < got.size(); ++c) {
    if (!same(got[c], want[c])) {
      return ::testing::AssertionFailure()
             << "column " << c << ": (" << got[c].min << ", " << got[c].max << "), want ("
             << want[c].min << ", " << want[c].max << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Smooth noise with a few NaNs, infinities and spikes; lengths on and off the
// block size.
std::vector<float> randomSound(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) {
    const unsigned kind = random() % 1000;
    v = kind == 0 ? kNaN : kind == 1 ? -kInf : kind == 2 ? 4.0f * uniform(random) : uniform(random);
  }
  return x;
}

const size_t kLengths[] = {1, 2, 7, 255, 256, 257, 511, 512, 513, 1000, 4097, 65537, 300007};

class OverviewOnEveryTarget : public ::testing::TestWithParam<int64_t> {};

TEST_P(OverviewOnEveryTarget, LevelsMatchThePlainBuildAtOneAndManyThreads) {
  const simd::ScopedTarget only(GetParam());
  for (const size_t n : kLengths) {
    SCOPED_TRACE(testing::Message() << "length " << n);
    const std::vector<float> x = randomSound(n, static_cast<unsigned>(n));
    const OverviewPyramid plain = buildOverviewPlain(x);
    for (const unsigned threads : {1u, 3u, 8u}) {
      const std::optional<OverviewPyramid> built = buildOverview(x, nullptr, threads);
      ASSERT_TRUE(built.has_value());
      ASSERT_EQ(built->sampleCount(), static_cast<int64_t>(n));
      ASSERT_EQ(built->levelCount(), plain.levelCount());
      for (int l = 0; l < plain.levelCount(); ++l) {
        const auto want = plain.level(l);
        const auto got = built->level(l);
        ASSERT_TRUE(sameColumns({got.begin(), got.end()}, {want.begin(), want.end()}))
            << "level " << l << ", " << threads << " threads";
      }
    }
  }
}

TEST_P(OverviewOnEveryTarget, ColumnsMatchABruteForceScan) {
  const simd::ScopedTarget only(GetParam());
  std::mt19937 random(11);
  for (const size_t n : kLengths) {
    SCOPED_TRACE(testing::Message() << "length " << n);
    const std::vector<float> x = randomSound(n, static_cast<unsigned>(n) + 1);
    const std::optional<OverviewPyramid> pyramid = buildOverview(x);
    ASSERT_TRUE(pyramid.has_value());
    const auto length = static_cast<int64_t>(n);
    for (int query = 0; query < 60; ++query) {
      // The whole sound at a few widths, then random windows from one sample
      // to all of them, at widths from one column to more columns than samples.
      int64_t first = 0;
      int64_t end = length;
      int columns = 1 + query * 37;
      if (query >= 8) {
        first = static_cast<int64_t>(random() % n);
        end = first + 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(length - first));
        columns = 1 + static_cast<int>(random() % 2500);
      }
      SCOPED_TRACE(testing::Message() << first << ".." << end << " in " << columns);
      const std::vector<MinMax> want = bruteColumns(x, first, end, columns);
      ASSERT_TRUE(sameColumns(pyramid->columns(x, first, end, columns), want));
      ASSERT_TRUE(sameColumns(scanColumns(x, first, end, columns, 0, columns), want));
      // A part of the same partition is the same part of the answer.
      const int part = columns / 3;
      const std::vector<MinMax> tail = pyramid->columns(x, first, end, columns, part, columns);
      ASSERT_TRUE(sameColumns(tail, {want.begin() + part, want.end()}));
    }
  }
}

TEST_P(OverviewOnEveryTarget, MinMaxOfLeavesNaNOut) {
  const simd::ScopedTarget only(GetParam());
  struct Case {
    const char* name;
    std::vector<float> x;
    MinMax want;
  };
  const Case cases[] = {
      {"Empty", {}, MinMax::empty()},
      {"OnlyNaN", std::vector<float>(37, kNaN), MinMax::empty()},
      {"NaNFirst", {kNaN, 0.5f, -0.25f}, {-0.25f, 0.5f}},
      {"NaNAmongVectors",
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, kNaN, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f,
        0.7f, -0.8f, kNaN},
       {-0.8f, 0.8f}},
      {"Infinities", {1.0f, kInf, -kInf}, {-kInf, kInf}},
      {"OneSample", {-3.0f}, {-3.0f, -3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same(minMaxOf(c.x), c.want));
    EXPECT_TRUE(same(minMaxOf(c.x), bruteMinMax(c.x, 0, static_cast<int64_t>(c.x.size()))));
  }
  // A whole block of NaN is an empty entry, and the blocks around it still count.
  std::vector<float> x(3 * kOverviewBlock, 0.25f);
  std::fill(x.begin() + kOverviewBlock, x.begin() + 2 * kOverviewBlock, kNaN);
  x.back() = -0.5f;
  const std::optional<OverviewPyramid> pyramid = buildOverview(x);
  ASSERT_TRUE(pyramid.has_value());
  EXPECT_TRUE(pyramid->level(0)[1].isEmpty());
  EXPECT_TRUE(same(pyramid->range(x, 0, static_cast<int64_t>(x.size())), {-0.5f, 0.25f}));
}

INSTANTIATE_TEST_SUITE_P(Targets, OverviewOnEveryTarget,
                         ::testing::ValuesIn(simd::runnableTargets()), [](const auto& info) {
                           return std::string(simd::targetName(info.param));
                         });

TEST(OverviewPyramid, LevelsHalveUntilOneEntryIsLeft) {
  struct Case {
    int64_t samples;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {0, {0}},
      {1, {1}},
      {256, {1}},
      {257, {2, 1}},
      {5 * 256, {5, 3, 2, 1}},
      {1024 * 256 + 1, {1025, 513, 257, 129, 65, 33, 17, 9, 5, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples");
    const std::vector<float> x(static_cast<size_t>(c.samples), 0.5f);
    const std::optional<OverviewPyramid> pyramid = buildOverview(x);
    ASSERT_TRUE(pyramid.has_value());
    ASSERT_EQ(pyramid->levelCount(), static_cast<int>(c.sizes.size()));
    for (int l = 0; l < pyramid->levelCount(); ++l) {
      EXPECT_EQ(pyramid->level(l).size(), c.sizes[static_cast<size_t>(l)]) << "level " << l;
    }
  }
}

TEST(OverviewPyramid, QueriesOutsideTheSoundGiveNoColumns) {
  const std::vector<float> x = randomSound(1000, 3);
  const std::optional<OverviewPyramid> pyramid = buildOverview(x);
  ASSERT_TRUE(pyramid.has_value());
  EXPECT_TRUE(pyramid->columns(x, 0, 1000, 0).empty());  // no columns
  EXPECT_TRUE(pyramid->columns(x, 10, 10, 5).empty());   // no samples
  EXPECT_TRUE(pyramid->columns(x, 20, 10, 5).empty());   // reversed
  EXPECT_TRUE(pyramid->columns(x, -1, 10, 5).empty());   // before the start
  // Past the end: the samples there count as none.
  const std::vector<MinMax> past = pyramid->columns(x, 990, 1010, 4);
  ASSERT_EQ(past.size(), 4u);
  EXPECT_TRUE(same(past[0], bruteMinMax(x, 990, 995)));
  EXPECT_TRUE(same(past[1], bruteMinMax(x, 995, 1000)));
  EXPECT_TRUE(past[2].isEmpty());
  EXPECT_TRUE(past[3].isEmpty());
  EXPECT_TRUE(sameColumns(scanColumns(x, 990, 1010, 4, 0, 4), past));
  // Samples of another length than the pyramid's are refused, not misread.
  const std::vector<float> shorter(x.begin(), x.begin() + 500);
  EXPECT_TRUE(pyramid->columns(shorter, 0, 500, 5).empty());
  // The empty sound has nothing to show.
  const std::vector<float> none;
  const std::optional<OverviewPyramid> empty = buildOverview(none);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->columns(none, 0, 0, 10).empty());
}

TEST(OverviewPyramid, OneSampleFillsEveryColumn) {
  const std::vector<float> x{-0.75f};
  const std::optional<OverviewPyramid> pyramid = buildOverview(x);
  ASSERT_TRUE(pyramid.has_value());
  const std::vector<MinMax> columns = pyramid->columns(x, 0, 1, 4);
  ASSERT_EQ(columns.size(), 4u);
  for (const MinMax& m : columns) EXPECT_TRUE(same(m, {-0.75f, -0.75f}));
}

TEST(OverviewPyramid, ACancelledBuildGivesNoPyramid) {
  const std::vector<float> x = randomSound(1 << 20, 4);
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(buildOverview(x, &cancel, 1).has_value());
  EXPECT_FALSE(buildOverview(x, &cancel, 4).has_value());
  cancel = false;
  EXPECT_TRUE(buildOverview(x, &cancel, 4).has_value());
}

TEST(OverviewPyramid, ColumnStartsPartitionTheRange) {
  // Every start is in the range, never decreasing, the last one is the end.
  for (const int64_t length : {1, 2, 3, 999, 1000, 1001}) {
    for (const int columns : {1, 2, 3, 7, 1000, 2048}) {
      int64_t previous = 17;
      for (int c = 0; c <= columns; ++c) {
        const int64_t start = overviewColumnStart(17, 17 + length, columns, c);
        ASSERT_GE(start, previous);
        ASSERT_LE(start, 17 + length);
        previous = start;
      }
      ASSERT_EQ(previous, 17 + length);
    }
  }
}

}  // namespace
}  // namespace qelp
