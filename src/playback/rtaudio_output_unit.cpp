// SPDX-License-Identifier: MIT
// The default output device through RtAudio.
//
// RtAudio's stopStream() waits for the device to drain, so it must not run on
// the render thread. A stop that the render procedure asks for is carried out
// by a control thread instead, which looks for such requests every few
// milliseconds while a playback runs (waking it from the render thread would
// take a system call). Start and the control thread's stop take the same lock,
// and the control thread stops only for the claim the request was made under,
// so a start that arrives while an earlier playback winds down keeps the
// stream running.
//
// The device itself keeps running between playbacks ("parked"): its render
// calls then come under a claim whose stop has been asked for, which the
// render procedure answers with silence and no change of state, exactly as in
// the calls a stopping device still makes. A start then costs no device start
// (on JACK that is a client activation and port connections, many periods; on
// PulseAudio a stream start of tens of milliseconds). The stream opens parked,
// and a stream parked for kParkedLinger is stopped for real, so an idle
// program does not keep the sound server busy for ever.
//
// The device can go away under a running stream: the sound server ends. On
// PulseAudio RtAudio's writes then fail at once and it would call the render
// procedure as fast as it can; a JACK server that ends closes RtAudio's
// stream. So the unit counts as lost when RtAudio reports such a failure,
// when the stream has closed by itself, when the calls come much faster than
// real time, or when they stop for kStallLimit while the stream runs;
// from then on a call renders silence without the player, and the stream is
// aborted. The player opens another unit (playback.cpp).

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/log.h"
#include "playback/call_frames.h"
#include "playback/library_messages.h"
#include "playback/output_unit.h"
#include "playback/rtaudio_calls.h"

namespace qelp {
namespace {

constexpr auto kStopPollInterval = std::chrono::milliseconds(2);
constexpr auto kParkedPollInterval = std::chrono::milliseconds(50);
constexpr auto kParkedLinger = std::chrono::seconds(30);
// No render call for this long while the stream runs: the device is gone.
// Far beyond any period a server uses, and beyond the start of a PulseAudio
// stream, whose writes block for up to 2 s after the first buffers on a busy
// machine (measured: 0.8 to 1.8 s on a null sink).
constexpr auto kStallLimit = std::chrono::seconds(5);
// Render calls are counted over windows of this length; four times the
// frames of real time (and a start's burst of 64 calls) is no device.
constexpr auto kRateWindow = std::chrono::milliseconds(50);

// The device buffers RtAudio asks the back end for: the fewest that did not
// underrun when measured (bench_latency pulse-underruns, 256 frames on the
// null sink of a busy machine: 2 buffers left 10 gaps of silence in 20 s of
// sound, 3 and 4 none; RtAudio reports no PulseAudio underrun to the
// callback, so the gaps are counted in the monitor's recording). JACK ignores
// the number (the server's period and its own buffering decide).
unsigned int deviceBuffersFor(RtAudio::Api api) {
  switch (api) {
    case RtAudio::LINUX_PULSE:
      return 3;
    default:
      return 4;  // ALSA: what has always worked
  }
}

using rtaudio::apiName;

class RtAudioOutputUnit final : public OutputUnit {
 public:
  explicit RtAudioOutputUnit(std::unique_ptr<RtAudio> audio) : audio_(std::move(audio)) {}
  ~RtAudioOutputUnit() override { stop(); }

  UnitStatus open(std::optional<double> rate, RenderProc proc, void* context) override {
    proc_ = proc;
    context_ = context;
    RtAudio::DeviceInfo info;
    unsigned int device = 0;
    if (int32_t status = rtaudio::defaultOutputDevice(*audio_, device, info); status != 0) {
      return {status, "AudioUnitGetProperty failed"};
    }
    // Rates are whole numbers of hertz for the device; one the run could not
    // have (not finite, below 1 Hz) is held into the range rather than cast.
    const unsigned int streamRate =
        rate ? static_cast<unsigned int>(std::lround(std::clamp(*rate, 1.0, 2147483647.0)))
             : deviceRate(info);

    const RtAudio::Api api = audio_->getCurrentApi();
    RtAudio::StreamParameters output;
    output.deviceId = device;
    // JACK connects each port of the stream to one port of the device, so
    // the mono sound goes out twice, to the first two playback ports (left
    // and right). PulseAudio and ALSA's default device spread mono over the
    // speakers themselves.
    channels_ = api == RtAudio::UNIX_JACK && info.outputChannels >= 2 ? 2 : 1;
    output.nChannels = channels_;
    output.firstChannel = 0;
    RtAudio::StreamOptions options;
    // Non-interleaved: the second channel is a copy of the first block.
    options.flags = RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_NONINTERLEAVED;
    options.numberOfBuffers = deviceBuffers() != 0 ? deviceBuffers() : deviceBuffersFor(api);
    options.streamName = "qelp";
    // Never 0: RtAudio would spin with empty calls. JACK answers with its
    // period whatever is asked.
    const unsigned int asked = framesPerCallAt(streamRate, framesAt48k());
    unsigned int frames = asked;
    if (int32_t status = rtaudio::openStream(*audio_, output, streamRate, frames, &callback, this,
                                             options, &onStreamFailure, this);
        status != 0) {
      // The status alone does not say that the rate is what the device refused.
      logf("Audio output: \"%s\" does not open at %u Hz\n", info.name.c_str(), streamRate);
      return {status, "Couldn't set StreamFormat on input scope / bus 0"};
    }
    frames_ = frames;
    rate_ = audio_->getStreamSampleRate();
    if (rate_ == 0) rate_ = streamRate;
    logf("Audio output: %s, \"%s\", %u frames per call at %g Hz, %u device buffers, %u %s\n",
         apiName(api), info.name.c_str(), frames_, rate_,
         api == RtAudio::UNIX_JACK ? 0u : options.numberOfBuffers, channels_,
         channels_ == 1 ? "channel" : "channels (the same sound)");
    if (api == RtAudio::UNIX_JACK) logf("Audio output: JACK period of %u frames\n", frames_);
    // Parked from the start: the first playback costs no device start either.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      startStreamParked();
    }
    control_ = std::thread([this] { controlLoop(); });
    return {};
  }

  double sampleRate() const override { return rate_; }
  uint32_t framesPerCall() const override { return frames_; }
  const char* name() const override { return apiName(audio_->getCurrentApi()); }
  uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }

  int32_t start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_) return rtaudio::kInvalidUse;
    if (lost_.load(std::memory_order_acquire)) return rtaudio::kDeviceDisconnect;
    newClaim();
    if (running_) return 0;
    if (!streamRunning_) {
      if (int32_t status = rtaudio::startStream(*audio_); status != 0) return status;
      streamRunning_ = true;
      watchFrom(std::chrono::steady_clock::now());
    }
    running_ = true;
    wake_.notify_one();
    return 0;
  }

  void stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      quit_ = true;
      running_ = false;
      stopStream();
      wake_.notify_one();
    }
    if (control_.joinable()) control_.join();
    if (audio_->isStreamOpen()) audio_->closeStream();
  }

  void halt() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_ || !running_) return;
    running_ = false;
    streamRunning_ = false;
    rtaudio::abortStream(*audio_);  // a failure is logged, and the stream counts as stopped
  }

  bool isRunning() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }

  bool lost() const override { return lost_.load(std::memory_order_acquire); }

 private:
  static unsigned int deviceRate(const RtAudio::DeviceInfo& info) {
    if (info.preferredSampleRate != 0) return info.preferredSampleRate;
    for (unsigned int r : info.sampleRates) {
      if (r == 48000) return r;
    }
    return info.sampleRates.empty() ? 48000 : info.sampleRates.back();
  }

  static int callback(void* output, void*, unsigned int frames, double,
                      RtAudioStreamStatus status, void* user) {
    auto* self = static_cast<RtAudioOutputUnit*>(user);
    self->calls_.fetch_add(1, std::memory_order_relaxed);
    auto* first = static_cast<float*>(output);
    if (self->lost_.load(std::memory_order_acquire)) {
      // Nothing reaches a device any more: the playback does not go on.
      std::memset(first, 0, frames * self->channels_ * sizeof(float));
      return 0;
    }
    if ((status & RTAUDIO_OUTPUT_UNDERFLOW) != 0) {
      self->underruns_.fetch_add(1, std::memory_order_relaxed);
    }
    // The control thread asks the system about this thread's scheduling: no
    // system call here.
    if (!self->renderThreadKnown_.load(std::memory_order_relaxed)) {
      self->renderThread_ = pthread_self();
      self->renderThreadKnown_.store(true, std::memory_order_release);
    }
    self->proc_(self->context_, first, frames);
    if (self->channels_ == 2) std::memcpy(first + frames, first, frames * sizeof(float));
    return 0;
  }

  // Any thread: RtAudio reports that the stream no longer reaches the device.
  static void onStreamFailure(void* user) {
    static_cast<RtAudioOutputUnit*>(user)->lost_.store(true, std::memory_order_release);
  }

  // Under mutex_. The stream runs, no playback claims it.
  void startStreamParked() {
    if (streamRunning_) return;
    if (rtaudio::startStream(*audio_) != 0) return;  // logged; the next start tries again
    streamRunning_ = true;
    parkedSince_ = std::chrono::steady_clock::now();
    watchFrom(parkedSince_);
  }

  // Under mutex_: the stream has just started; its calls are watched from now.
  void watchFrom(std::chrono::steady_clock::time_point now) {
    const uint64_t calls = calls_.load(std::memory_order_relaxed);
    lastCalls_ = calls;
    lastCallSeen_ = now;
    windowCalls_ = calls;
    windowStart_ = now;
  }

  // Control thread, under mutex_: whether the running stream still reaches a
  // device (see the top of the file).
  void watchCalls() {
    if (!streamRunning_ || lost_.load(std::memory_order_acquire)) return;
    if (!audio_->isStreamOpen()) {
      logf("Audio output: the stream has closed\n");
      lost_.store(true, std::memory_order_release);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    const uint64_t calls = calls_.load(std::memory_order_relaxed);
    if (calls != lastCalls_) {
      lastCalls_ = calls;
      lastCallSeen_ = now;
    } else if (now - lastCallSeen_ >= kStallLimit) {
      logf("Audio output: no render call for %g s\n",
           std::chrono::duration<double>(now - lastCallSeen_).count());
      lost_.store(true, std::memory_order_release);
      return;
    }
    const std::chrono::duration<double> window = now - windowStart_;
    if (window >= kRateWindow) {
      const double rendered = static_cast<double>(calls - windowCalls_) * frames_;
      if (rendered > 4.0 * window.count() * rate_ + 64.0 * frames_) {
        logf("Audio output: %.0f frames rendered in %g s\n", rendered, window.count());
        lost_.store(true, std::memory_order_release);
      }
      windowCalls_ = calls;
      windowStart_ = now;
    }
  }

  // Control thread, under mutex_, once: the unit stops for good.
  void giveUpLostDevice() {
    lostHandled_ = true;
    const char* text = rtaudio::streamFailureText();
    logf("Audio output lost: %s\n", *text != '\0' ? text : "the device is gone");
    running_ = false;
    if (streamRunning_) {
      streamRunning_ = false;
      rtaudio::abortStream(*audio_);  // fails on a server that is gone: logged
    }
  }

  // Under mutex_.
  void stopStream() {
    if (!streamRunning_) return;
    streamRunning_ = false;
    rtaudio::stopStream(*audio_);  // a failure is logged, and the stream counts as stopped
  }

  // Once, when the first render call has run: whether RTAUDIO_SCHEDULE_REALTIME
  // took effect (it is a request; RtAudio falls back silently, and on JACK the
  // server decides).
  void checkRealtimeOnce() {
    if (realtimeChecked_ || !renderThreadKnown_.load(std::memory_order_acquire)) return;
    realtimeChecked_ = true;
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(renderThread_, &policy, &param) != 0) return;  // thread gone
    if (policy == SCHED_FIFO || policy == SCHED_RR) return;
    rlimit limit{};
    const bool haveLimit = ::getrlimit(RLIMIT_RTPRIO, &limit) == 0;
    logf("real-time priority refused: the render thread runs under %s (RLIMIT_RTPRIO %lld)\n",
         policy == SCHED_BATCH ? "SCHED_BATCH" : policy == SCHED_IDLE ? "SCHED_IDLE" : "SCHED_OTHER",
         haveLimit && limit.rlim_cur != RLIM_INFINITY ? static_cast<long long>(limit.rlim_cur)
                                                      : -1LL);
  }

  void controlLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (running_) {
        wake_.wait_for(lock, kStopPollInterval);
      } else if (streamRunning_) {
        wake_.wait_for(lock, kParkedPollInterval);
      } else {
        wake_.wait(lock);
      }
      if (quit_) break;
      checkRealtimeOnce();
      watchCalls();
      if (lost_.load(std::memory_order_acquire)) {
        if (!lostHandled_) giveUpLostDevice();
        continue;
      }
      if (running_ && ownStopPending()) {
        // The playback is over: the unit counts as stopped, the device plays
        // the silence of the stopped claim.
        running_ = false;
        parkedSince_ = std::chrono::steady_clock::now();
      } else if (!running_ && streamRunning_ &&
                 std::chrono::steady_clock::now() - parkedSince_ >= kParkedLinger) {
        stopStream();
      }
    }
  }

  std::unique_ptr<RtAudio> audio_;
  RenderProc proc_ = nullptr;
  void* context_ = nullptr;
  double rate_ = 0.0;
  uint32_t frames_ = 0;
  unsigned int channels_ = 1;  // set before the stream opens, read by the render thread
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;        // a playback claims the unit (what isRunning says)
  bool streamRunning_ = false;  // the device makes render calls
  std::chrono::steady_clock::time_point parkedSince_;
  bool quit_ = false;
  std::thread control_;
  std::atomic<uint64_t> underruns_{0};
  std::atomic<bool> renderThreadKnown_{false};
  pthread_t renderThread_{};
  bool realtimeChecked_ = false;  // control thread only
  // Whether the device is still there: lost_ is set from any thread; the
  // rest under mutex_.
  std::atomic<bool> lost_{false};
  std::atomic<uint64_t> calls_{0};
  // The device's callback touches all four before and around the render
  // call: no lock behind any of them.
  static_assert(std::atomic<uint64_t>::is_always_lock_free);  // calls_, underruns_
  static_assert(std::atomic<bool>::is_always_lock_free);      // lost_, renderThreadKnown_
  bool lostHandled_ = false;
  uint64_t lastCalls_ = 0;
  std::chrono::steady_clock::time_point lastCallSeen_;
  uint64_t windowCalls_ = 0;
  std::chrono::steady_clock::time_point windowStart_;
};

// alsa-lib reports every missing card on standard error from inside the
// probe; a machine without sound cards is an expected case here, handled by
// the null unit, so those messages are dropped.
void alsaMessage(const char* file, int line, const char* function, int err, const char* fmt,
                 ...) {
  (void)file;
  (void)line;
  (void)function;
  (void)err;
  (void)fmt;
}

void silenceAlsaLibraryMessages() { snd_lib_error_set_handler(&alsaMessage); }

}  // namespace

const char* rtaudio::apiName(RtAudio::Api api) {
  switch (api) {
    case RtAudio::UNIX_JACK:
      return "JACK";
    case RtAudio::LINUX_PULSE:
      return "PulseAudio";
    case RtAudio::LINUX_ALSA:
      return "ALSA";
    default:
      return "RtAudio";
  }
}

std::unique_ptr<OutputUnit> makeRtAudioOutputUnit() {
  silenceAlsaLibraryMessages();
  sendLibraryMessagesToLog();
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  // JACK when a server runs, then PulseAudio (which PipeWire also serves), then
  // ALSA. Each API is probed on its own so that its warnings can be turned off
  // before the probe: RtAudio's default constructor probes them all first.
  for (RtAudio::Api api : {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA}) {
    if (std::find(compiled.begin(), compiled.end(), api) == compiled.end()) continue;
    if (auto audio = rtaudio::openApiWithDevices(api)) {
      return std::make_unique<RtAudioOutputUnit>(std::move(audio));
    }
  }
  return nullptr;
}

}  // namespace qelp
