// SPDX-License-Identifier: MIT
// The RtAudio calls whose form differs between RtAudio 5 and 6: each failure
// comes back as the same status on both, the stream stays closed, and the
// library's text reaches the log. No sound device is needed: the failures
// are those of a stream that was never opened.

#include "playback/rtaudio_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace qelp {
namespace {

int32_t openMissingDevice(RtAudio& audio) {
  RtAudio::StreamParameters output;
  output.deviceId = 4000000;  // neither an index nor an ID any system hands out
  output.nChannels = 1;
  RtAudio::StreamOptions options;
  unsigned int frames = 512;
  auto callback = [](void*, void*, unsigned int, double, RtAudioStreamStatus, void*) { return 0; };
  return rtaudio::openStream(audio, output, 48000, frames, callback, nullptr, options);
}

TEST(RtAudioCalls, FailuresWithoutAStreamKeepRtAudio5sStatusesAndAreLogged) {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  // ALSA opens nothing until a stream is opened: no server is involved.
  if (std::find(compiled.begin(), compiled.end(), RtAudio::LINUX_ALSA) == compiled.end()) {
    GTEST_SKIP() << "RtAudio built without ALSA";
  }
  struct Case {
    const char* name;
    std::function<int32_t(RtAudio&)> call;
    int32_t status;
  };
  const Case cases[] = {
      {"start", [](RtAudio& a) { return rtaudio::startStream(a); }, rtaudio::kInvalidUse},
      {"stop", [](RtAudio& a) { return rtaudio::stopStream(a); }, rtaudio::kInvalidUse},
      {"open a missing device", openMissingDevice, rtaudio::kInvalidUse},
  };
  std::string log;
  setLogSink([&log](std::string_view text) { log += text; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const auto audio = rtaudio::openApi(RtAudio::LINUX_ALSA);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(c.call(*audio), c.status);
    EXPECT_FALSE(audio->isStreamOpen());
    EXPECT_NE(log, "");
  }
  setLogSink({});
}

}  // namespace
}  // namespace qelp
