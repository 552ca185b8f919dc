// The default output device through RtAudio.
//
// RtAudio's stopStream() waits for the device to drain, so it must not run on
// the render thread. A stop that the render procedure asks for is carried out
// by a control thread instead, which looks for such requests every few
// milliseconds while the stream runs (waking it from the render thread would
// take a system call). Start and the control thread's stop take the same lock,
// and the control thread stops only for the claim the request was made under,
// so a start that arrives while an earlier playback winds down keeps the
// stream running.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/log.h"
#include "playback/call_frames.h"
#include "playback/output_unit.h"
#include "playback/rtaudio_calls.h"

namespace qelp {
namespace {

constexpr unsigned int kDeviceBuffers = 4;  // about 43 ms at 48 kHz: low, yet no underruns on a busy machine
constexpr auto kStopPollInterval = std::chrono::milliseconds(2);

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

    RtAudio::StreamParameters output;
    output.deviceId = device;
    output.nChannels = 1;
    output.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_SCHEDULE_REALTIME;
    options.numberOfBuffers = kDeviceBuffers;
    options.streamName = "qelp";
    // Never 0: RtAudio would spin with empty calls.
    unsigned int frames = framesPerCallAt(streamRate);
    if (int32_t status =
            rtaudio::openStream(*audio_, output, streamRate, frames, &callback, this, options);
        status != 0) {
      // The status alone does not say that the rate is what the device refused.
      std::fprintf(stderr, "Audio output: \"%s\" does not open at %u Hz\n", info.name.c_str(),
                   streamRate);
      return {status, "Couldn't set StreamFormat on input scope / bus 0"};
    }
    frames_ = frames;
    rate_ = audio_->getStreamSampleRate();
    if (rate_ == 0) rate_ = streamRate;
    logf("Audio output: %s, \"%s\", %u frames per call at %g Hz\n",
         apiName(audio_->getCurrentApi()), info.name.c_str(), frames_, rate_);
    control_ = std::thread([this] { controlLoop(); });
    return {};
  }

  double sampleRate() const override { return rate_; }
  uint32_t framesPerCall() const override { return frames_; }
  const char* name() const override { return apiName(audio_->getCurrentApi()); }

  int32_t start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_) return rtaudio::kInvalidUse;
    newClaim();
    if (running_) return 0;
    if (int32_t status = rtaudio::startStream(*audio_); status != 0) return status;
    running_ = true;
    wake_.notify_one();
    return 0;
  }

  void stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      quit_ = true;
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
    rtaudio::abortStream(*audio_);  // a failure is logged, and the stream counts as stopped
  }

  bool isRunning() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }

 private:
  static unsigned int deviceRate(const RtAudio::DeviceInfo& info) {
    if (info.preferredSampleRate != 0) return info.preferredSampleRate;
    for (unsigned int r : info.sampleRates) {
      if (r == 48000) return r;
    }
    return info.sampleRates.empty() ? 48000 : info.sampleRates.back();
  }

  static int callback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus,
                      void* user) {
    auto* self = static_cast<RtAudioOutputUnit*>(user);
    self->proc_(self->context_, static_cast<float*>(output), frames);
    return 0;
  }

  // Under mutex_.
  void stopStream() {
    if (!running_) return;
    running_ = false;
    rtaudio::stopStream(*audio_);  // a failure is logged, and the stream counts as stopped
  }

  void controlLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (running_) {
        wake_.wait_for(lock, kStopPollInterval);
      } else {
        wake_.wait(lock);
      }
      if (!quit_ && running_ && ownStopPending()) stopStream();
    }
  }

  std::unique_ptr<RtAudio> audio_;
  RenderProc proc_ = nullptr;
  void* context_ = nullptr;
  double rate_ = 0.0;
  uint32_t frames_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool quit_ = false;
  std::thread control_;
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
