// SPDX-License-Identifier: MIT
#pragma once
// How a long computation is stopped and followed from another thread.
//
// The kernels look at the cancel flag between blocks of their passes and add
// the work they finished to the progress counter now and then; neither
// changes any arithmetic, so a run that is not cancelled gives the same bits
// as one without a control. A cancelled kernel stops early and reports it;
// what it wrote is to be thrown away.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace qelp {

// Set by any thread (a Cancel button, Escape); read by the computing threads.
// Relaxed is enough: the flag carries no data, and a run that sees it late
// only stops a block later.
class CancelToken {
 public:
  void cancel() { flag_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return flag_.load(std::memory_order_relaxed); }
  // Between runs only, never while a computation may read it.
  void reset() { flag_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

// Units done out of a total the computation announces when it starts; read by
// any thread to draw a progress bar. The two counters are read separately, so
// a reader may see a total with the previous run's count: fraction() clamps.
class Progress {
 public:
  void start(int64_t total) {
    done_.store(0, std::memory_order_relaxed);
    total_.store(std::max<int64_t>(total, 1), std::memory_order_relaxed);
  }
  // Called on the computing threads (several at once) with the count after
  // each advance: a front end may wake its own thread from it, a test may
  // cancel at a chosen point. Set before the run, never during it.
  void onAdvance(std::function<void(int64_t done)> observer) { observer_ = std::move(observer); }

  void advance(int64_t units) {
    const int64_t now = done_.fetch_add(units, std::memory_order_relaxed) + units;
    if (observer_) observer_(now);
  }
  // The end is reached when the computation says so, whatever the count.
  void finish() { done_.store(total_.load(std::memory_order_relaxed), std::memory_order_relaxed); }

  int64_t done() const { return done_.load(std::memory_order_relaxed); }
  int64_t total() const { return total_.load(std::memory_order_relaxed); }
  double fraction() const {
    const int64_t total = this->total();
    if (total <= 0) return 0.0;
    return std::clamp(static_cast<double>(done()) / static_cast<double>(total), 0.0, 1.0);
  }

 private:
  std::atomic<int64_t> done_{0};
  std::atomic<int64_t> total_{0};
  std::function<void(int64_t)> observer_;
};

// What a kernel is handed: either part may be absent.
struct WorkControl {
  const CancelToken* cancel = nullptr;
  Progress* progress = nullptr;

  bool cancelled() const { return cancel != nullptr && cancel->cancelled(); }
  void start(int64_t total) const {
    if (progress != nullptr) progress->start(total);
  }
  void advance(int64_t units) const {
    if (progress != nullptr && units > 0) progress->advance(units);
  }
  void finish() const {
    if (progress != nullptr) progress->finish();
  }
};

// The control of a run that nobody follows or stops.
inline const WorkControl kNoControl{};

// One thread's view of a pass: counts units locally and hands them to the
// shared counter in batches, so that threads do not fight over its cache line
// once per block.
class PassMeter {
 public:
  explicit PassMeter(const WorkControl& control) : control_(control) {}
  ~PassMeter() { control_.advance(pending_); }
  PassMeter(const PassMeter&) = delete;
  PassMeter& operator=(const PassMeter&) = delete;

  // Adds units; true when the run is to stop.
  bool step(int64_t units) {
    pending_ += units;
    if (pending_ >= kBatch) {
      control_.advance(pending_);
      pending_ = 0;
    }
    return control_.cancelled();
  }

 private:
  static constexpr int64_t kBatch = int64_t{1} << 16;
  const WorkControl& control_;
  int64_t pending_ = 0;
};

}  // namespace qelp
