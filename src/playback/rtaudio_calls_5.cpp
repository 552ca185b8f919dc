// SPDX-License-Identifier: MIT
// RtAudio 5: failures arrive as RtAudioError exceptions; warnings are never
// thrown. Devices are indexes 0..n-1.

#include "playback/rtaudio_calls.h"

#if QELP_RTAUDIO_MAJOR < 6

#include <atomic>

#include "core/log.h"
#include "playback/stream_failure.h"

namespace qelp::rtaudio {
namespace {

StreamFailure failure;
// With an error callback installed, RtAudio 5 no longer throws once the
// stream is open: a failing call hands its error here instead, and the
// wrapper logs it and returns its type. RtAudio reports such errors on the
// calling thread.
std::atomic<int32_t> callbackError{0};
StreamFailure callFailure;

// RtAudio's threads and the calling one. Nothing is logged here: the render
// thread may be the caller.
void onStreamError(RtAudioError::Type type, const std::string& text) {
  if (type != RtAudioError::WARNING) {
    callFailure.report(text);
    callbackError.store(static_cast<int32_t>(type));
  }
  if (type != RtAudioError::WARNING || meansDeviceGone(text)) failure.report(text);
}

void beforeCall() {
  callbackError.store(0);
  callFailure.arm(nullptr, nullptr);
}

// With the callback installed RtAudio 5 goes on after finding no open stream
// (a JACK server that shut down closes it from its own thread): such calls
// are not made.
int32_t notOpen(RtAudio& audio) {
  logf("%s: no stream is open\n", apiName(audio.getCurrentApi()));
  return kInvalidUse;
}

// A call that reported its failure through the callback: its status.
int32_t failedThroughCallback() {
  const int32_t type = callbackError.exchange(0);
  if (type == 0) return 0;
  logf("%s\n", callFailure.text());
  return type;
}

// The statuses are this version's own types.
static_assert(kUnknownError == RtAudioError::UNSPECIFIED &&
              kNoDevicesFound == RtAudioError::NO_DEVICES_FOUND &&
              kInvalidDevice == RtAudioError::INVALID_DEVICE &&
              kMemoryError == RtAudioError::MEMORY_ERROR &&
              kInvalidParameter == RtAudioError::INVALID_PARAMETER &&
              kInvalidUse == RtAudioError::INVALID_USE && kDriverError == RtAudioError::DRIVER_ERROR &&
              kSystemError == RtAudioError::SYSTEM_ERROR &&
              kThreadError == RtAudioError::THREAD_ERROR);

// The exception's type, never 0 (a thrown warning counts as an unknown error).
int32_t statusOf(const RtAudioError& e) {
  const auto type = static_cast<int32_t>(e.getType());
  return type == RtAudioError::WARNING ? kUnknownError : type;
}

int32_t failed(const RtAudioError& e) {
  logf("%s\n", e.what());
  return statusOf(e);
}

}  // namespace

std::unique_ptr<RtAudio> openApi(RtAudio::Api api) {
  try {
    auto audio = std::make_unique<RtAudio>(api);
    audio->showWarnings(false);
    return audio;
  } catch (const RtAudioError& e) {
    logf("%s: %s\n", apiName(api), e.what());
    return nullptr;
  }
}

std::unique_ptr<RtAudio> openApiWithDevices(RtAudio::Api api) {
  auto audio = openApi(api);
  try {
    if (audio && audio->getDeviceCount() == 0) audio.reset();
  } catch (const RtAudioError& e) {
    logf("%s: %s\n", apiName(api), e.what());
    audio.reset();
  }
  return audio;
}

int32_t defaultOutputDevice(RtAudio& audio, unsigned int& device, RtAudio::DeviceInfo& info) {
  try {
    device = audio.getDefaultOutputDevice();
    info = audio.getDeviceInfo(device);
    return 0;
  } catch (const RtAudioError& e) {
    return failed(e);
  }
}

int32_t openStream(RtAudio& audio, RtAudio::StreamParameters& output, unsigned int rate,
                   unsigned int& frames, RtAudioCallback callback, void* user,
                   RtAudio::StreamOptions& options, StreamFailureHook onFailure, void* failedUser) {
  failure.arm(onFailure, failedUser);
  beforeCall();
  try {
    audio.openStream(&output, nullptr, RTAUDIO_FLOAT32, rate, &frames, callback, user, &options,
                     &onStreamError);
    return 0;
  } catch (const RtAudioError& e) {
    return failed(e);
  }
}

int32_t startStream(RtAudio& audio) {
  if (!audio.isStreamOpen()) return notOpen(audio);
  beforeCall();
  try {
    audio.startStream();
    return failedThroughCallback();
  } catch (const RtAudioError& e) {
    return failed(e);
  }
}

int32_t stopStream(RtAudio& audio) {
  if (!audio.isStreamOpen()) return notOpen(audio);
  beforeCall();
  try {
    audio.stopStream();
    return failedThroughCallback();
  } catch (const RtAudioError& e) {
    return failed(e);
  }
}

int32_t abortStream(RtAudio& audio) {
  if (!audio.isStreamOpen()) return notOpen(audio);
  beforeCall();
  try {
    audio.abortStream();
    return failedThroughCallback();
  } catch (const RtAudioError& e) {
    return failed(e);
  }
}

const char* streamFailureText() {
  return failure.text();
}

}  // namespace qelp::rtaudio

#endif
