// SPDX-License-Identifier: MIT
// The background builder: results carry their request's generation, a newer
// request makes older ones vanish, cancel() lets go of the samples, and the
// samples' owner is released once the worker is done with them.

#include "core/overview_builder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace qelp {
namespace {

// Counts ready callbacks so that a test can wait for one without sleeping.
class ReadySignal {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // Waits until the builder offers something that take() returns. A builder
  // that never offers one hangs here, and the test's time limit reports it.
  BuiltOverview waitAndTake(OverviewBuilder& builder) {
    for (;;) {
      std::unique_lock lock(mutex_);
      const int seen = count_;
      lock.unlock();
      if (std::optional<BuiltOverview> built = builder.take()) return std::move(*built);
      lock.lock();
      changed_.wait(lock, [&] { return count_ != seen; });
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A sound whose samples are owned by a shared block, as the window would hand it.
struct SharedSound {
  explicit SharedSound(size_t n, float peak) : storage(std::make_shared<std::vector<float>>(n)) {
    for (size_t i = 0; i < n; ++i) (*storage)[i] = (i % 2 == 0) ? peak : -peak;
  }
  std::span<const float> samples() const { return *storage; }
  std::shared_ptr<std::vector<float>> storage;
};

TEST(OverviewBuilder, OffersThePyramidWithItsGeneration) {
  ReadySignal ready;
  OverviewBuilder builder([&] { ready.notify(); });
  SharedSound sound(100000, 0.5f);
  std::weak_ptr<std::vector<float>> owner = sound.storage;
  builder.start(sound.storage, sound.samples(), 42);
  sound.storage.reset();  // the builder alone keeps the samples now

  const BuiltOverview built = ready.waitAndTake(builder);
  EXPECT_EQ(built.generation, 42u);
  ASSERT_NE(built.pyramid, nullptr);
  EXPECT_EQ(built.pyramid->sampleCount(), 100000);
  const MinMax top = built.pyramid->level(built.pyramid->levelCount() - 1)[0];
  EXPECT_EQ(top.min, -0.5f);
  EXPECT_EQ(top.max, 0.5f);
  // Released once the worker was done, before the result was offered.
  EXPECT_TRUE(owner.expired());
  // Offered once.
  EXPECT_FALSE(builder.take().has_value());
}

TEST(OverviewBuilder, ANewerRequestSupersedesTheOlderOnes) {
  ReadySignal ready;
  OverviewBuilder builder([&] { ready.notify(); });
  SharedSound big(8'000'000, 0.25f);
  SharedSound middle(3'000'000, 0.5f);
  SharedSound small(5000, 0.75f);
  builder.start(big.storage, big.samples(), 1);
  builder.start(middle.storage, middle.samples(), 2);
  builder.start(small.storage, small.samples(), 3);
  // Whatever finished before the last start() was dropped by it, and the
  // builds in flight then were cancelled or dropped: only 3 is ever offered.
  const BuiltOverview built = ready.waitAndTake(builder);
  EXPECT_EQ(built.generation, 3u);
  ASSERT_NE(built.pyramid, nullptr);
  EXPECT_EQ(built.pyramid->sampleCount(), 5000);
  EXPECT_FALSE(builder.take().has_value());
}

TEST(OverviewBuilder, CancelLetsGoOfTheSamplesAndLeavesNoResult) {
  OverviewBuilder builder;
  for (const size_t n : {size_t{0}, size_t{1000}, size_t{16'000'000}}) {
    SCOPED_TRACE(testing::Message() << n << " samples");
    SharedSound sound(n, 0.5f);
    std::weak_ptr<std::vector<float>> owner = sound.storage;
    builder.start(sound.storage, sound.samples(), 7);
    sound.storage.reset();
    builder.cancel();
    // On return the worker holds nothing of the request, whether it had
    // finished, was building or had not begun.
    EXPECT_TRUE(owner.expired());
    EXPECT_FALSE(builder.busy());
    EXPECT_FALSE(builder.take().has_value());
  }
}

TEST(OverviewBuilder, BuildsAgainAfterACancel) {
  ReadySignal ready;
  OverviewBuilder builder([&] { ready.notify(); }, 2);
  SharedSound first(4'000'000, 0.5f);
  builder.start(first.storage, first.samples(), 1);
  builder.cancel();
  SharedSound second(1000, 0.125f);
  builder.start(second.storage, second.samples(), 2);
  const BuiltOverview built = ready.waitAndTake(builder);
  EXPECT_EQ(built.generation, 2u);
  EXPECT_EQ(built.pyramid->sampleCount(), 1000);
}

TEST(OverviewBuilder, DestroyedWhileBuildingStopsTheBuild) {
  SharedSound sound(16'000'000, 0.5f);
  std::weak_ptr<std::vector<float>> owner = sound.storage;
  {
    OverviewBuilder builder;
    builder.start(sound.storage, sound.samples(), 1);
    sound.storage.reset();
  }
  EXPECT_TRUE(owner.expired());
}

}  // namespace
}  // namespace qelp
