// SPDX-License-Identifier: MIT
// RtAudio 6: calls return an RtAudioErrorType and pass the text to the error
// callback first. Devices are IDs from getDeviceIds(); 0 names none.

#include "playback/rtaudio_calls.h"

#if QELP_RTAUDIO_MAJOR >= 6

#include <algorithm>
#include <string>
#include <vector>

#include "core/log.h"
#include "playback/stream_failure.h"

namespace qelp::rtaudio {
namespace {

StreamFailure failure;

// RtAudio 6's error types in RtAudio 5's numbering; warnings are no failure.
int32_t statusOf(RtAudioErrorType type) {
  switch (type) {
    case RTAUDIO_NO_ERROR:
    case RTAUDIO_WARNING:
      return 0;
    case RTAUDIO_NO_DEVICES_FOUND:
      return kNoDevicesFound;
    case RTAUDIO_INVALID_DEVICE:
      return kInvalidDevice;
    case RTAUDIO_DEVICE_DISCONNECT:
      return kDeviceDisconnect;
    case RTAUDIO_MEMORY_ERROR:
      return kMemoryError;
    case RTAUDIO_INVALID_PARAMETER:
      return kInvalidParameter;
    case RTAUDIO_INVALID_USE:
      return kInvalidUse;
    case RTAUDIO_DRIVER_ERROR:
      return kDriverError;
    case RTAUDIO_SYSTEM_ERROR:
      return kSystemError;
    case RTAUDIO_THREAD_ERROR:
      return kThreadError;
    case RTAUDIO_UNKNOWN_ERROR:
      break;
  }
  return kUnknownError;
}

// Without a callback RtAudio prints to standard error itself; here its lines
// go to the log, warnings included (a stream's write errors are warnings). A
// report from a running stream may come from its render thread, where
// nothing is logged.
RtAudioErrorCallback logErrors(RtAudio::Api api) {
  return [api](RtAudioErrorType type, const std::string& text) {
    const bool streamThread = text.find("callbackEvent") != std::string::npos;
    if (type == RTAUDIO_DEVICE_DISCONNECT || meansDeviceGone(text)) {
      failure.report(text);
    }
    if (!streamThread) logf("%s: %s\n", apiName(api), text.c_str());
  };
}

// RtAudio 5 refused these as invalid use; 6 returns a mere warning.
int32_t notOpen(RtAudio& audio) {
  logf("%s: no stream is open\n", apiName(audio.getCurrentApi()));
  return kInvalidUse;
}

}  // namespace

std::unique_ptr<RtAudio> openApi(RtAudio::Api api) {
  auto audio = std::make_unique<RtAudio>(api, logErrors(api));
  audio->showWarnings(false);
  return audio;
}

std::unique_ptr<RtAudio> openApiWithDevices(RtAudio::Api api) {
  auto audio = openApi(api);
  if (audio->getDeviceCount() == 0) audio.reset();
  return audio;
}

int32_t defaultOutputDevice(RtAudio& audio, unsigned int& device, RtAudio::DeviceInfo& info) {
  device = audio.getDefaultOutputDevice();
  if (device == 0) {
    logf("%s: no output device\n", apiName(audio.getCurrentApi()));
    return kNoDevicesFound;
  }
  // An ID that went away in the meantime gives a blank record (ID 0).
  info = audio.getDeviceInfo(device);
  return info.ID == device ? 0 : kInvalidDevice;
}

int32_t openStream(RtAudio& audio, RtAudio::StreamParameters& output, unsigned int rate,
                   unsigned int& frames, RtAudioCallback callback, void* user,
                   RtAudio::StreamOptions& options, StreamFailureHook onFailure, void* failedUser) {
  failure.arm(onFailure, failedUser);
  // RtAudio 5 called an unknown device invalid use, 6 an invalid parameter.
  const std::vector<unsigned int> ids = audio.getDeviceIds();
  if (std::find(ids.begin(), ids.end(), output.deviceId) == ids.end()) {
    logf("%s: no device with ID %u\n", apiName(audio.getCurrentApi()), output.deviceId);
    return kInvalidUse;
  }
  const int32_t status = statusOf(
      audio.openStream(&output, nullptr, RTAUDIO_FLOAT32, rate, &frames, callback, user, &options));
  // A stream that is not open after a mere warning has failed all the same.
  if (status != 0 || !audio.isStreamOpen()) return status != 0 ? status : kUnknownError;
  // From here on the stream's write errors reach the callback.
  audio.showWarnings(true);
  return 0;
}

int32_t startStream(RtAudio& audio) {
  return audio.isStreamOpen() ? statusOf(audio.startStream()) : notOpen(audio);
}

int32_t stopStream(RtAudio& audio) {
  return audio.isStreamOpen() ? statusOf(audio.stopStream()) : notOpen(audio);
}

int32_t abortStream(RtAudio& audio) {
  return audio.isStreamOpen() ? statusOf(audio.abortStream()) : notOpen(audio);
}

const char* streamFailureText() {
  return failure.text();
}

}  // namespace qelp::rtaudio

#endif
