// SPDX-License-Identifier: MIT
#include "core/buffer_publisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qelp {
namespace {

TEST(BufferPublisher, StartsEmptyAndPublishesWholePairs) {
  BufferPublisher buffer;
  EXPECT_EQ(buffer.current().fBuffer, nullptr);
  EXPECT_EQ(buffer.current().fBuffersize, 0);

  auto block = *SampleBlock::allocate(3, 1024);
  block.data()[2] = 0.5f;
  const float* storage = block.data();
  SampleBlock previous = buffer.replace(std::move(block));
  EXPECT_TRUE(previous.empty());
  EXPECT_EQ(buffer.current().fBuffer, storage);
  EXPECT_EQ(buffer.current().fBuffersize, 3);
  EXPECT_EQ(buffer.current().fBuffer[1026], 0.0f);  // spare samples are zero
}

TEST(BufferPublisher, ReplaceHandsBackThePreviousBlock) {
  BufferPublisher buffer;
  buffer.replace(*SampleBlock::allocate(5));
  const float* first = buffer.current().fBuffer;
  SampleBlock previous = buffer.replace(*SampleBlock::allocate(7));
  EXPECT_EQ(previous.data(), first);
  EXPECT_EQ(previous.size(), 5);
}

// Every block published holds its own length in every sample, so a reader
// that sees a torn pair, a freed block or a short one notices.
TEST(BufferPublisher, ReaderNeverSeesATornOrFreedBuffer) {
  BufferPublisher buffer;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> bad{0};
  std::atomic<int64_t> reads{0};

  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      BufferPublisher::ReadGuard guard(buffer);
      const BufferView& v = guard.view();
      for (int64_t i = 0; i < v.fBuffersize && i < 32; ++i) {
        if (v.fBuffer[i] != static_cast<float>(v.fBuffersize)) bad.fetch_add(1);
      }
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });

  // Publish until both sides have done plenty: the reader may start late.
  for (int round = 0; round < 5000 || reads.load(std::memory_order_relaxed) < 2000; ++round) {
    const int64_t n = 1 + (round * 7919) % 97;
    auto block = *SampleBlock::allocate(n);
    for (int64_t i = 0; i < n; ++i) block.data()[i] = static_cast<float>(n);
    SampleBlock old = buffer.replace(std::move(block));
    // Scribble over the returned block: a reader still holding it would see this.
    for (float& s : old.samples()) s = -1.0f;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace qelp
