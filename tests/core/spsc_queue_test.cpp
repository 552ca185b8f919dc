// SPDX-License-Identifier: MIT
#include "core/spsc_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace qelp {
namespace {

TEST(SpscQueue, KeepsOrderAndRefusesWhenFull) {
  SpscQueue<int, 4> q;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.push(i));
  EXPECT_FALSE(q.push(99));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q.pop(), i);
  EXPECT_EQ(q.pop(), std::nullopt);
  EXPECT_TRUE(q.empty());
}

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
