// SPDX-License-Identifier: MIT
#pragma once
// The RtAudio calls whose form changed between RtAudio 5 and 6. RtAudio 5
// throws RtAudioError and numbers devices 0..n-1; RtAudio 6 returns an
// RtAudioErrorType, hands the text to an error callback and names devices by
// IDs. rtaudio_calls_5.cpp and rtaudio_calls_6.cpp implement these for one
// version each; the one that does not match the installed headers compiles
// to nothing. Everything else in the output unit is written once.
//
// Every function returns 0 or a failure status, and has logged the library's
// text of the failure already. The statuses keep RtAudio 5's numbering of its
// error types whichever version is built, so that a failure is reported with
// the same code on every system.

#include <RtAudio.h>

#include <cstdint>
#include <memory>

#if defined(RTAUDIO_VERSION_MAJOR)
#define QELP_RTAUDIO_MAJOR RTAUDIO_VERSION_MAJOR
#else
// RtAudio 5 states its version only as a string; the version macros came
// with 6.0.1 (the 6.0 betas had neither them nor RtAudioError).
#define QELP_RTAUDIO_MAJOR 5
static_assert(RTAUDIO_VERSION[0] == '5' && RTAUDIO_VERSION[1] == '.',
              "RtAudio without RTAUDIO_VERSION_MAJOR must be a 5.x release");
#endif

namespace qelp::rtaudio {

// RtAudio 5's RtAudioError::Type values (its warnings are not failures).
inline constexpr int32_t kUnknownError = 2;
inline constexpr int32_t kNoDevicesFound = 3;
inline constexpr int32_t kInvalidDevice = 4;
inline constexpr int32_t kMemoryError = 5;
inline constexpr int32_t kInvalidParameter = 6;
inline constexpr int32_t kInvalidUse = 7;
inline constexpr int32_t kDriverError = 8;
inline constexpr int32_t kSystemError = 9;
inline constexpr int32_t kThreadError = 10;
// RtAudio 6 only: a device in use went away.
inline constexpr int32_t kDeviceDisconnect = 11;

const char* apiName(RtAudio::Api api);

// The API alone, its warnings off and its errors logged; nullptr when it
// fails to start.
std::unique_ptr<RtAudio> openApi(RtAudio::Api api);
// The same, and nullptr as well when it has no device at all.
std::unique_ptr<RtAudio> openApiWithDevices(RtAudio::Api api);

// The default output device, to be passed as StreamParameters::deviceId.
int32_t defaultOutputDevice(RtAudio& audio, unsigned int& device, RtAudio::DeviceInfo& info);

// What RtAudio says about a stream once it runs comes from its own threads,
// the render thread among them: a write to a server that has gone, a device
// that went away. The hook is called for each such report and must not
// block, allocate or log; the first report's text is kept for
// streamFailureText(). One stream at a time has the hook.
using StreamFailureHook = void (*)(void* user);

int32_t openStream(RtAudio& audio, RtAudio::StreamParameters& output, unsigned int rate,
                   unsigned int& frames, RtAudioCallback callback, void* user,
                   RtAudio::StreamOptions& options, StreamFailureHook onFailure = nullptr,
                   void* failedUser = nullptr);
// The text of the first failure reported since the stream opened ("" if none).
const char* streamFailureText();
// Starting a running stream or stopping a stopped one is no failure; either
// without an open stream is invalid use.
int32_t startStream(RtAudio& audio);
int32_t stopStream(RtAudio& audio);
// Stops at once, dropping what the device still holds.
int32_t abortStream(RtAudio& audio);

}  // namespace qelp::rtaudio
