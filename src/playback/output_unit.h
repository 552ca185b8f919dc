// SPDX-License-Identifier: MIT
#pragma once
// The audio output as the player sees it: a device opened for mono 32-bit
// float samples that calls one render procedure per device buffer, reports its
// sample rate, and can be started and stopped.
//
// Starting claims the unit for one playback (the claim count goes up by one).
// The render procedure may ask for the unit to stop on behalf of the claim it
// was called under; the request never waits, and it is dropped when a newer
// start has claimed the unit in the meantime, so a start request made while
// the render thread is winding down an earlier playback is never lost. From
// the moment the render procedure has asked, calls under the same claim are
// expected to produce silence and change nothing: the unit counts as stopped
// at once even if the device takes a few more buffers to come to rest.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "playback/call_frames.h"

namespace qelp {

// Called on the render thread with the frame count the device chose; writes
// frameCount floats to output. Returns 0.
using RenderProc = int32_t (*)(void* context, float* output, uint32_t frameCount);

// Outcome of opening: status 0, or the failed step's status and its text.
struct UnitStatus {
  int32_t status = 0;
  const char* operation = "";
  bool ok() const { return status == 0; }
};

class OutputUnit {
 public:
  virtual ~OutputUnit() = default;

  // Main thread, once. Opens the device at `rate`, or at the device's own rate
  // when none is given, and installs the render procedure. The unit is
  // stopped afterwards.
  virtual UnitStatus open(std::optional<double> rate, RenderProc proc, void* context) = 0;
  virtual double sampleRate() const = 0;
  // The frame count of the render calls as far as it is known (0 before open).
  virtual uint32_t framesPerCall() const = 0;
  virtual const char* name() const = 0;

  // Main thread, before open: the frames of a call at 48 kHz (the setting),
  // scaled with the rate by framesPerCallAt. A server that sets its own
  // period (JACK) has the last word.
  void setFramesAt48k(uint32_t frames) { framesAt48k_ = frames; }
  uint32_t framesAt48k() const { return framesAt48k_; }
  // Main thread, before open: the device buffers to ask for; 0 (the default)
  // leaves it to the back end's measured choice. For measurements.
  void setDeviceBuffers(uint32_t buffers) { deviceBuffers_ = buffers; }
  uint32_t deviceBuffers() const { return deviceBuffers_; }
  // Render calls the device reported late (an underrun), since open.
  virtual uint64_t underruns() const { return 0; }

  // Main thread: claims the unit for a new playback and makes sure it runs.
  // A unit that is still running keeps running. Returns 0 or the failure's
  // status.
  virtual int32_t start() = 0;
  // Main thread, at the end: stops the unit for good and returns once no
  // render call is running.
  virtual void stop() = 0;
  // Main thread: ends the playback running now at once, dropping what the
  // device still holds; no render call begins after it returns. The unit can
  // be started again.
  virtual void halt() = 0;
  // Main thread: whether the unit is running (render calls keep coming).
  virtual bool isRunning() const = 0;
  // Main thread: the device went away while the unit was open (its sound
  // server ended): no render call comes from it any more and it does not
  // start again. The player opens another unit instead.
  virtual bool lost() const { return false; }
  // Whether the unit makes no sound at all (the stand-in for a missing
  // device), so that the user can be told.
  virtual bool silent() const { return false; }

  // Render thread. None of these waits.
  uint64_t claim() const { return claim_.load(std::memory_order_acquire); }
  void requestStop(uint64_t claim) { stopRequest_.store(claim, std::memory_order_release); }
  bool stopRequestedFor(uint64_t claim) const {
    return stopRequest_.load(std::memory_order_acquire) == claim;
  }

 protected:
  // Under the unit's own lock, together with the running state.
  void newClaim() { claim_.fetch_add(1, std::memory_order_acq_rel); }
  bool ownStopPending() const { return stopRequestedFor(claim()); }

 private:
  uint32_t framesAt48k_ = kDefaultFramesAt48k;
  uint32_t deviceBuffers_ = 0;
  // Both start at 0: until the first start, a render call counts as stopped.
  std::atomic<uint64_t> claim_{0};
  std::atomic<uint64_t> stopRequest_{0};
  // Both are read by every render call, and the stop request written by it.
  static_assert(std::atomic<uint64_t>::is_always_lock_free);
};

// The output the test drives: nothing runs by itself, render(N) makes one
// render call of N frames on the calling thread.
class ManualOutputUnit final : public OutputUnit {
 public:
  explicit ManualOutputUnit(double deviceRate = 48000.0, uint32_t maxFrames = 8192);

  UnitStatus open(std::optional<double> rate, RenderProc proc, void* context) override;
  double sampleRate() const override { return rate_; }
  uint32_t framesPerCall() const override { return lastFrames_.load(std::memory_order_relaxed); }
  const char* name() const override { return "manual"; }
  int32_t start() override;
  void stop() override;
  void halt() override { stop(); }
  bool isRunning() const override { return running_.load(std::memory_order_acquire); }
  bool lost() const override { return lost_.load(std::memory_order_acquire); }

  // The device goes away: the unit stops, render() makes no more calls and
  // start() fails.
  void loseDevice();

  // One render call of frameCount frames (at most maxFrames) if the unit
  // runs; returns whether a call was made. The output stays readable through
  // output() until the next call.
  bool render(uint32_t frameCount);
  std::span<const float> output() const {
    return {output_.data(), lastFrames_.load(std::memory_order_relaxed)};
  }

  // The next start fails with this status (0 clears it).
  void failNextStart(int32_t status) { failStatus_ = status; }
  int starts() const { return starts_; }

 private:
  double rate_;
  RenderProc proc_ = nullptr;
  void* context_ = nullptr;
  std::vector<float> output_;
  std::atomic<uint32_t> lastFrames_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> lost_{false};
  std::mutex mutex_;  // the running state against a start from another thread
  int32_t failStatus_ = 0;
  int starts_ = 0;
};

// The unit for a machine without an audio device: a thread makes render calls
// of the set frames at the pace of real time and discards the output.
std::unique_ptr<OutputUnit> makeNullOutputUnit();

// The system's default output device through RtAudio (JACK when a server runs,
// else PulseAudio, else ALSA). nullptr when RtAudio finds no output device.
std::unique_ptr<OutputUnit> makeRtAudioOutputUnit();

}  // namespace qelp
