// SPDX-License-Identifier: MIT
// Reading in several ranges at once gives what one sequential read gives,
// for every split, also when the file ends before the block does.

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <mutex>

#include "core/parallel.h"
#include "files/normalize_scaling.h"
#include "files/parallel_ranges.h"
#include "files/ranged_read.h"
#include "files/raw_reader.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;

class RangedRead : public ::testing::Test {
 protected:
  // A file of `stored` samples and a few stray bytes, read into a block of
  // `wanted` samples.
  std::vector<float> readWith(size_t stored, size_t wanted, bool swap, int ranges) {
    file = test::varietyOfSamples(stored, 17);
    for (size_t i = 3; i < stored; i += 1001) file[i] = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> bytes(stored * sizeof(float) + 2, 0xab);
    std::memcpy(bytes.data(), file.data(), stored * sizeof(float));
    test::writeBytes(path, bytes);
    std::vector<float> block(wanted, -1.0f);  // not zero: every sample must be written
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    reached = readSampleRanges(fd, block, swap, ranges);
    close(fd);
    return block;
  }

  test::TempDir dir;
  std::string path = dir / "ranges.raw";
  std::vector<float> file;
  int64_t reached = 0;
};

TEST_F(RangedRead, EverySplitGivesTheSequentialResult) {
  // Three and a bit alignment units, so that ranges differ in length and the
  // last ones may be empty.
  const size_t count = 3 * kRangeAlignment + 1234;
  for (const bool swap : {false, true}) {
    for (const int ranges : {1, 2, 3, 4, 7}) {
      const std::vector<float> got = readWith(count, count, swap, ranges);
      EXPECT_EQ(reached, static_cast<int64_t>(count));
      for (size_t i = 0; i < count; ++i) {
        const float want = stripeNaN(swap ? CASwapFloat32BigToHost(file[i]) : file[i]);
        ASSERT_EQ(bitsOf(got[i]), bitsOf(want)) << "sample " << i << ", " << ranges << " ranges";
      }
    }
  }
}

// A file that ended early (it shrank after its size was taken): everything
// after its last whole sample is 0.0, even what later ranges could not read
// and the stray bytes of a partial sample.
TEST_F(RangedRead, FileEndingEarlyLeavesTheRestZero) {
  const size_t stored = kRangeAlignment + 100;
  const size_t wanted = 3 * kRangeAlignment;
  for (const int ranges : {1, 3}) {
    const std::vector<float> got = readWith(stored, wanted, false, ranges);
    EXPECT_EQ(reached, static_cast<int64_t>(stored));
    for (size_t i = 0; i < stored; ++i) ASSERT_EQ(bitsOf(got[i]), bitsOf(stripeNaN(file[i]))) << i;
    for (size_t i = stored; i < wanted; ++i) ASSERT_EQ(bitsOf(got[i]), 0u) << i;
  }
}

// The files layer's split: its range counts on its alignment.
TEST(ParallelRanges, CoverEverySampleOnceOnAlignedBoundaries) {
  for (const size_t count : {size_t{0}, size_t{5}, kRangeAlignment, 5 * kRangeAlignment + 3}) {
    for (const int parts : {1, 2, 4, 8}) {
      std::vector<int> seen(count, 0);
      std::mutex mutex;
      runChunks(0, static_cast<int64_t>(count), parts, static_cast<int64_t>(kRangeAlignment),
                [&](int, int64_t begin, int64_t end) {
                  const std::lock_guard<std::mutex> lock(mutex);
                  if (end < static_cast<int64_t>(count)) {
                    EXPECT_EQ(end % static_cast<int64_t>(kRangeAlignment), 0);
                  }
                  for (int64_t i = begin; i < end; ++i) ++seen[static_cast<size_t>(i)];
                });
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << count << " " << parts << " " << i;
    }
  }
  EXPECT_EQ(rangesFor(1 << 20), 1);
  EXPECT_GE(rangesFor(uint64_t{400} << 20), 1);
  EXPECT_LE(rangesFor(uint64_t{400} << 20), 8);
}

// Peak and division over a buffer large enough to be split: the same bits as
// in one range.
TEST(ParallelRanges, PeakAndScalingMatchOneRange) {
  const size_t count = (size_t{48} << 20) / sizeof(float);
  ASSERT_GT(rangesFor(count * sizeof(float)), 0);
  std::vector<float> samples = test::varietyOfSamples(count, 23);
  samples[count - 5] = -9.5f;  // the peak, in the last range
  samples[7] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(findPeak(samples), 9.5f);
  const auto scaling = scalingFor(9.5f, false);
  ASSERT_TRUE(scaling.has_value());
  std::vector<float> split(count);
  applyScaling(samples, split, *scaling);
  for (size_t i = 0; i < count; i += 4099) {
    ASSERT_EQ(bitsOf(split[i]), bitsOf(samples[i] / scaling->divisor)) << i;
  }
  ASSERT_EQ(bitsOf(split[count - 5]), bitsOf(-9.5f / scaling->divisor));
}

}  // namespace
}  // namespace qelp
