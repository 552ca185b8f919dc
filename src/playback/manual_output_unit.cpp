// SPDX-License-Identifier: MIT
#include <algorithm>

#include "playback/output_unit.h"
#include "playback/render_float_mode.h"

namespace qelp {

ManualOutputUnit::ManualOutputUnit(double deviceRate, uint32_t maxFrames)
    : rate_(deviceRate), output_(maxFrames, 0.0f) {}

UnitStatus ManualOutputUnit::open(std::optional<double> rate, RenderProc proc, void* context) {
  if (rate) rate_ = *rate;
  proc_ = proc;
  context_ = context;
  return {};
}

int32_t ManualOutputUnit::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++starts_;
  if (lost_.load(std::memory_order_acquire)) return 11;  // the device is gone
  if (failStatus_ != 0) {
    const int32_t status = failStatus_;
    failStatus_ = 0;
    return status;
  }
  newClaim();
  running_.store(true, std::memory_order_release);
  return 0;
}

void ManualOutputUnit::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_.store(false, std::memory_order_release);
}

void ManualOutputUnit::loseDevice() {
  std::lock_guard<std::mutex> lock(mutex_);
  lost_.store(true, std::memory_order_release);
  running_.store(false, std::memory_order_release);
}

bool ManualOutputUnit::render(uint32_t frameCount) {
  if (!running_.load(std::memory_order_acquire) || proc_ == nullptr) return false;
  frameCount = std::min<uint32_t>(frameCount, static_cast<uint32_t>(output_.size()));
  lastFrames_.store(frameCount, std::memory_order_relaxed);
  {
    // The call sets the render thread's floating-point mode; this thread is
    // the caller's, whose own arithmetic keeps its mode.
    const SavedFloatMode callerMode;
    proc_(context_, output_.data(), frameCount);
  }
  if (ownStopPending()) {
    // Re-checked under the lock: a start on another thread may have claimed
    // the unit since.
    std::lock_guard<std::mutex> lock(mutex_);
    if (ownStopPending()) running_.store(false, std::memory_order_release);
  }
  return true;
}

}  // namespace qelp
