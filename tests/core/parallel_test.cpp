// SPDX-License-Identifier: MIT
#include "core/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <mutex>
#include <vector>

namespace qelp {
namespace {

// Checks how a range is cut into pieces and handed to callbacks: chunkBoundary gives the cuts,
// chunkCount the number of pieces, and runChunks and parallelChunks call a function for each
// piece. Callbacks may overlap on different threads, so they tally under a mutex, and the tallies
// are read once the call has returned. The tests that change the thread setting or the processor
// mask undo this before they end, since later tests depend on both.
struct SplitCase {
  int64_t begin;
  int64_t end;
  int chunks;
  int64_t alignment;
};

// Every piece is called once with the boundaries chunkBoundary gives, the
// pieces cover the range exactly once, and inner boundaries sit on the
// alignment counted from begin.
TEST(RunChunks, PiecesCoverTheRangeOnceOnTheirBoundaries) {
  // Some rows force empty pieces: 0..5 in 8 has more pieces than indexes, and in 0..100 by 1000
  // the only inner cuts allowed are the two ends, so one piece carries everything.
  const SplitCase cases[] = {
      {0, 0, 1, 1},
      {0, 5, 1, 1},
      {0, 5, 3, 1},
      {0, 5, 8, 1},
      {7, 1000, 4, 1},
      {0, 1000, 7, 64},
      {3, 3 * 64 + 5, 4, 64},
      {0, 100, 4, 1000},
      {10, 5, 3, 1},
      {0, 1 << 20, 15, 1},
      {0, 3 * 4096 + 1234, 7, 4096},
      {0, 12, 0, 1},  // no pieces asked for: one
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.begin << ".." << c.end << " in " << c.chunks << " by " << c.alignment);
    const int pieces = std::max(c.chunks, 1);
    // A reversed range such as 10..5 counts as empty. Without the clamp, its length of -5 would
    // turn into a huge vector size in the cast below.
    const int64_t length = std::max<int64_t>(0, c.end - c.begin);
    std::mutex mutex;
    std::vector<int> calls(static_cast<size_t>(pieces), 0);
    std::vector<int> seen(static_cast<size_t>(length), 0);
    runChunks(c.begin, c.end, c.chunks, c.alignment, [&](int chunk, int64_t b, int64_t e) {
      const std::lock_guard<std::mutex> lock(mutex);
      // A failed ASSERT leaves only this callback, which is enough to keep a bad index away from
      // calls.
      ASSERT_GE(chunk, 0);
      ASSERT_LT(chunk, pieces);
      ++calls[static_cast<size_t>(chunk)];
      EXPECT_EQ(b, chunkBoundary(c.begin, c.end, pieces, chunk, c.alignment));
      EXPECT_EQ(e, chunkBoundary(c.begin, c.end, pieces, chunk + 1, c.alignment));
      for (int64_t i = b; i < e; ++i) ++seen[static_cast<size_t>(i - c.begin)];
    });
    // Empty pieces get their call too, so 0..5 in 8 must count eight calls.
    for (const int n : calls) EXPECT_EQ(n, 1);
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "index " << i;
    EXPECT_EQ(chunkBoundary(c.begin, c.end, pieces, 0, c.alignment), c.begin);
    // The last cut is begin plus the clamped length, not c.end: for 10..5 it is 10.
    EXPECT_EQ(chunkBoundary(c.begin, c.end, pieces, pieces, c.alignment), c.begin + length);
    for (int k = 1; k < pieces; ++k) {
      const int64_t at = chunkBoundary(c.begin, c.end, pieces, k, c.alignment);
      EXPECT_LE(chunkBoundary(c.begin, c.end, pieces, k - 1, c.alignment), at);
      // A cut at the end of the range is exempt, as the length need not be a multiple of the
      // alignment.
      if (at != c.begin + length) {
        EXPECT_EQ((at - c.begin) % c.alignment, 0) << "boundary " << k;
      }
    }
  }
}

TEST(RunChunks, UnalignedSharesAreEven) {
  // 10 in 4: 0, 2, 5, 7, 10 (the floor of length * k / chunks).
  const int64_t want[] = {0, 2, 5, 7, 10};
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(chunkBoundary(0, 10, 4, k), want[k]) << k;
  // Aligned to 4: 2.5 rounds to 4, 5 to 4, 7.5 to 8.
  const int64_t aligned[] = {0, 4, 4, 8, 10};
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(chunkBoundary(0, 10, 4, k, 4), aligned[k]) << k;
}

TEST(ChunkCount, LimitedByThreadsAndByLength) {
  struct Case {
    int64_t begin, end, minPerChunk;
    unsigned threads;
    int count;
  };
  // The length is divided by the minimum and rounded down: 35 by 10 gives 3 pieces even with 8
  // threads. A range below the minimum, or a reversed one, still gives 1.
  const Case cases[] = {
      {0, 0, 10, 4, 1},   {0, 9, 10, 4, 1},  {0, 40, 10, 4, 4}, {0, 35, 10, 8, 3},
      {5, 5000, 1, 3, 3}, {0, 100, 0, 2, 2}, {100, 0, 1, 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chunkCount(c.begin, c.end, c.minPerChunk, c.threads), c.count)
        << c.begin << ".." << c.end << " min " << c.minPerChunk << " threads " << c.threads;
  }
  setDspThreads(5);
  EXPECT_EQ(dspThreads(), 5u);
  // A thread count of 0 falls back to the setting made above.
  EXPECT_EQ(chunkCount(0, 1000, 1, 0), 5);
  // Zero drops the fixed count again. The pinning test below needs this, because it expects
  // dspThreads to follow the processor mask.
  setDspThreads(0);
  EXPECT_GE(dspThreads(), 1u);
}

// A process pinned to fewer processors (taskset, a cpuset) splits its work
// over those, not over every processor of the machine.
TEST(ParallelChunks, ThreadsFollowTheProcessorsThisProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Processor 0 may be outside the mask, so the lowest permitted one is looked up.
  int first = 0;
  while (!CPU_ISSET(first, &before)) first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = usableCores();
  const unsigned threads = dspThreads();
  // The mask is put back before the results are compared, so a failed check cannot leave the
  // thread pinned.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(threads, 1u);
  // The count must rise again after the restore, so usableCores may not hold on to the pinned
  // answer.
  EXPECT_EQ(usableCores(), static_cast<unsigned>(CPU_COUNT(&before)));
}

TEST(ParallelChunks, ReturnsItsPieceCountAndCoversTheRange) {
  std::mutex mutex;
  std::vector<int> seen(1000, 0);
  // A minimum of 100 would allow ten pieces, so here the limit of 4 threads decides.
  const int pieces = parallelChunks(0, 1000, 100, 4, [&](int, int64_t b, int64_t e) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (int64_t i = b; i < e; ++i) ++seen[static_cast<size_t>(i)];
  });
  EXPECT_EQ(pieces, 4);
  for (const int n : seen) ASSERT_EQ(n, 1);
}

}  // namespace
}  // namespace qelp
