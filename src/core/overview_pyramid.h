// SPDX-License-Identifier: MIT
#pragma once
// The overview of a sound for drawing it: a min/max pyramid.
//
// Level 0 holds the smallest and largest sample of each block of
// kOverviewBlock samples (the last block may be shorter); each next level
// combines two neighbouring entries of the one below, until one entry is
// left. A view of any width is then drawn from a few entries per column
// instead of from every sample: the samples themselves are only read at the
// ragged edges of the columns and when a column is narrower than two blocks.
//
// Everything here is pure over spans: the pyramid does not keep the samples,
// and the query is given them again (the caller keeps them alive). A NaN
// never counts: the rule is "x < min" and "x > max", which a NaN fails. A
// run with no number in it has min = +inf and max = -inf (min > max: empty).

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace qelp {

// Samples per level-0 block: a power of two.
inline constexpr int64_t kOverviewBlock = 256;

struct MinMax {
  float min;
  float max;

  // Nothing seen yet: every number extends it.
  static constexpr MinMax empty() {
    return {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  }
  bool isEmpty() const { return !(min <= max); }
  void extend(const MinMax& other) {
    if (other.min < min) min = other.min;
    if (other.max > max) max = other.max;
  }
};

class OverviewPyramid {
 public:
  OverviewPyramid() = default;

  // The number of samples it was built from.
  int64_t sampleCount() const { return sampleCount_; }
  // At least 1 (level 0, empty for an empty sound).
  int levelCount() const { return static_cast<int>(levels_.size()); }
  std::span<const MinMax> level(int index) const { return levels_[static_cast<size_t>(index)]; }
  // Samples one entry of a level covers.
  static int64_t blockSamples(int level) { return kOverviewBlock << level; }

  // The min/max of each of columnCount columns over the samples
  // [firstSample, endSample), which must be the samples the pyramid was built
  // from. Column c covers [b(c), b(c + 1)) with
  //   b(c) = firstSample + floor((endSample - firstSample) * c / columnCount),
  // and, when that is empty (fewer samples than columns), the one sample at
  // b(c). The result is exactly the min/max of those samples; samples past
  // the end of the sound count as none (a shorter sound drawn in the same
  // view as a longer one). No columns when the range is empty, starts before
  // 0, or columnCount < 1, or `samples` is not the pyramid's length.
  std::vector<MinMax> columns(std::span<const float> samples, int64_t firstSample,
                              int64_t endSample, int columnCount) const;

  // Columns [columnBegin, columnEnd) of the same partition (for a repaint of
  // part of a view): element k is column columnBegin + k.
  std::vector<MinMax> columns(std::span<const float> samples, int64_t firstSample,
                              int64_t endSample, int columnCount, int columnBegin,
                              int columnEnd) const;

  // The min/max of samples [begin, end) (within the sound).
  MinMax range(std::span<const float> samples, int64_t begin, int64_t end) const;

 private:
  friend std::optional<OverviewPyramid> buildOverview(std::span<const float>,
                                                      const std::atomic<bool>*, unsigned);
  friend OverviewPyramid buildOverviewPlain(std::span<const float>);
  void addUpperLevels();

  std::vector<std::vector<MinMax>> levels_{1};
  int64_t sampleCount_ = 0;
};

// Builds the pyramid of `samples` on `threads` threads (0: one per usable
// core), level 0 with the vector kernel. Returns nullopt when `cancel` (may be
// null) turned true before the build finished; it is read every few hundred
// thousand samples.
std::optional<OverviewPyramid> buildOverview(std::span<const float> samples,
                                             const std::atomic<bool>* cancel = nullptr,
                                             unsigned threads = 0);

// The same pyramid from a plain scalar loop on the calling thread: the
// reference the tests and the benchmark compare with.
OverviewPyramid buildOverviewPlain(std::span<const float> samples);

// The min/max of every sample in x, with the vector kernel (also when no
// pyramid exists yet).
MinMax minMaxOf(std::span<const float> x);

// The columns as OverviewPyramid::columns defines them, from the samples
// alone: for narrow views, and for a sound whose pyramid is not built yet.
std::vector<MinMax> scanColumns(std::span<const float> samples, int64_t firstSample,
                                int64_t endSample, int columnCount, int columnBegin, int columnEnd);

// b(c) of the column partition above, for the geometry that shares it.
int64_t overviewColumnStart(int64_t firstSample, int64_t endSample, int columnCount, int column);

}  // namespace qelp
