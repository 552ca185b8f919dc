// SPDX-License-Identifier: MIT
// Silent output at the pace of real time, for machines without a sound device,
// so that playback, the meter and the play button behave as with a device.

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "playback/call_frames.h"
#include "playback/output_unit.h"

namespace qelp {
namespace {

// Calls the render procedure from a thread that open starts and that sleeps until start sets
// running_. The loop then makes one call per period and ignores the samples, until halt, stop or
// the procedure's own stop request clears the flag. Both flags change under mutex_, which the loop
// releases around each render call. After halt the thread waits for another start; stop ends and
// joins it.
constexpr double kNullRate = 48000.0;

class NullOutputUnit final : public OutputUnit {
 public:
  ~NullOutputUnit() override { stop(); }

  UnitStatus open(std::optional<double> rate, RenderProc proc, void* context) override {
    rate_ = rate.value_or(kNullRate);
    proc_ = proc;
    context_ = context;
    frames_ = framesPerCallAt(rate_, framesAt48k());
    output_.assign(frames_, 0.0f);
    // Started last, because run reads the rate, procedure and buffer set above without taking the
    // lock.
    thread_ = std::thread([this] { run(); });
    return {};
  }
  double sampleRate() const override { return rate_; }
  uint32_t framesPerCall() const override { return frames_; }
  const char* name() const override { return "null (silent)"; }
  bool silent() const override { return true; }

  int32_t start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Claimed even while running, so that a stop request for the earlier claim no longer matches.
    newClaim();
    if (!running_) {
      running_ = true;
      wake_.notify_one();
    }
    return 0;
  }

  void stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
      quit_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

  // The thread is between calls whenever it does not hold the lock.
  void halt() override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    wake_.notify_one();
  }

  bool isRunning() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    // For example, 480 frames at 48000 Hz give 10 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(frames_ / rate_));
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      wake_.wait(lock, [this] { return running_ || quit_; });
      auto due = Clock::now();
      while (running_ && !quit_) {
        lock.unlock();
        proc_(context_, output_.data(), frames_);
        // Advanced from the previous due time, not from now, so the time spent rendering does not
        // add up as drift.
        due += period;
        lock.lock();
        if (ownStopPending()) {
          running_ = false;
          break;
        }
        // Waits for quit_ alone: a notification from start does not bring the next call forward,
        // while stop ends the wait early.
        wake_.wait_until(lock, due, [this] { return quit_; });
      }
    }
  }

  double rate_ = kNullRate;
  uint32_t frames_ = kDefaultFramesAt48k;
  RenderProc proc_ = nullptr;
  void* context_ = nullptr;
  std::vector<float> output_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<OutputUnit> makeNullOutputUnit() {
  return std::make_unique<NullOutputUnit>();
}

}  // namespace qelp
