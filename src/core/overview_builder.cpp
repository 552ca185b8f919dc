// SPDX-License-Identifier: MIT
#include "core/overview_builder.h"

#include <utility>

namespace qelp {

OverviewBuilder::OverviewBuilder(std::function<void()> onReady, unsigned threads)
    : onReady_(std::move(onReady)), threads_(threads) {
  worker_ = std::thread([this] { run(); });
}

OverviewBuilder::~OverviewBuilder() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    pending_.reset();
    cancelBuild_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
  worker_.join();
}

void OverviewBuilder::start(std::shared_ptr<const void> keepAlive, std::span<const float> samples,
                            uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    pending_ = Request{std::move(keepAlive), samples, generation};
    ready_.reset();
    // Only a stop request for the build; its result is judged under the lock.
    if (building_) cancelBuild_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
}

void OverviewBuilder::cancel() {
  std::unique_lock lock(mutex_);
  pending_.reset();
  ready_.reset();
  if (building_) cancelBuild_.store(true, std::memory_order_relaxed);
  changed_.wait(lock, [this] { return !building_; });
}

std::optional<BuiltOverview> OverviewBuilder::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(ready_, std::nullopt);
}

bool OverviewBuilder::busy() const {
  std::lock_guard lock(mutex_);
  return pending_.has_value() || building_;
}

void OverviewBuilder::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || pending_.has_value(); });
    if (quit_) return;
    Request request = std::move(*pending_);
    pending_.reset();
    building_ = true;
    cancelBuild_.store(false, std::memory_order_relaxed);
    lock.unlock();

    std::optional<OverviewPyramid> built = buildOverview(request.samples, &cancelBuild_, threads_);
    const uint64_t generation = request.generation;
    request = Request{};  // done with the samples: let their owner go

    lock.lock();
    building_ = false;
    // A start() or cancel() since this build began made it stale, even when it
    // finished before it saw the flag.
    const bool current = built.has_value() && !cancelBuild_.load(std::memory_order_relaxed);
    if (current) {
      ready_ =
          BuiltOverview{generation, std::make_shared<const OverviewPyramid>(std::move(*built))};
    }
    changed_.notify_all();  // cancel() waits for building_ to fall
    if (current && onReady_) {
      lock.unlock();
      onReady_();
      lock.lock();
    }
  }
}

}  // namespace qelp
