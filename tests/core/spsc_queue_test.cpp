// SPDX-License-Identifier: MIT
#include "core/spsc_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace qelp {
namespace {

// All four slots can be used: 0 to 3 go in and 99 is refused. It leaves no trace, since the fifth
// pop finds nothing.
TEST(SpscQueue, KeepsOrderAndRefusesWhenFull) {
  SpscQueue<int, 4> q;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.push(i));
  EXPECT_FALSE(q.push(99));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q.pop(), i);
  EXPECT_EQ(q.pop(), std::nullopt);
  EXPECT_TRUE(q.empty());
}

TEST(SpscQueue, CountsTheDroppedPushesUntilTheConsumerTakesTheCount) {
  SpscQueue<int, 4> q;
  EXPECT_EQ(q.takeDropped(), 0u);
  // Items 0 to 3 fill the queue and 4, 5 and 6 are refused, hence the count of 3.
  for (int i = 0; i < 7; ++i) q.push(i);
  EXPECT_EQ(q.takeDropped(), 3u);
  EXPECT_EQ(q.takeDropped(), 0u);  // taken: counted again from zero
  EXPECT_EQ(q.pop(), 0);
  EXPECT_TRUE(q.push(7));  // room again: not a drop
  EXPECT_FALSE(q.push(8));
  EXPECT_EQ(q.takeDropped(), 1u);
  // The queue now holds 1, 2, 3 and 7, so the fourth pop gives 7.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(q.pop(), i == 4 ? 7 : i);
}

// With 200000 items through 64 slots the storage is reused many times over. The producer retries a
// refused item before the next, so no number may be missing or repeated.
TEST(SpscQueue, DeliversEveryItemInOrderAcrossThreads) {
  SpscQueue<int, 64> q;
  constexpr int kCount = 200000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      while (!q.push(i)) std::this_thread::yield();
    }
  });
  int expected = 0;
  while (expected < kCount) {
    if (auto item = q.pop()) {
      ASSERT_EQ(*item, expected);
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
}

}  // namespace
}  // namespace qelp
