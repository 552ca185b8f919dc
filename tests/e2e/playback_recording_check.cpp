// SPDX-License-Identifier: MIT
// Checks what a sound server recorded while qelp-batch played a sound: the
// fade-in over the first N frames, the sound itself, the fade-out over N
// frames starting at a call boundary, and silence after it.
//
//   playback_recording_check RECORDING SOUND N FADE_START_MIN FADE_START_MAX
//
// RECORDING and SOUND are raw 32-bit floats; SOUND is what qelp-batch loaded
// (before its normalisation, which the check measures). The fade-out has to
// start at a frame between the two bounds. Exit status 0 when everything
// matches; otherwise what failed is printed.
//
//   playback_recording_check --heard RECORDING SECONDS
//
// Exit status 0 once RECORDING holds at least SECONDS of sound (at 48 kHz)
// from its first sample that is not 0 on, 1 before.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<float> readFloats(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * sizeof(float)),
            reinterpret_cast<char*>(samples.data()));
  return samples;
}

int failures = 0;
void fail(const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--heard") {
    const std::vector<float> rec = readFloats(argv[2]);
    size_t first = 0;
    while (first < rec.size() && rec[first] == 0.0f) ++first;
    return static_cast<double>(rec.size() - first) >= std::atof(argv[3]) * 48000.0 ? 0 : 1;
  }
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s RECORDING SOUND N FADE_START_MIN FADE_START_MAX\n", argv[0]);
    return 2;
  }
  const std::vector<float> rec = readFloats(argv[1]);
  const std::vector<float> x = readFloats(argv[2]);
  const long n = std::atol(argv[3]);
  const long fadeMin = std::atol(argv[4]);
  const long fadeMax = std::atol(argv[5]);
  const long s = static_cast<long>(x.size());
  constexpr float kTolerance = 1e-6f;

  // Frame 0 of the fade-in has gain 0: playback starts one frame before the
  // first sample that is not 0.
  long first = 0;
  while (first < static_cast<long>(rec.size()) && rec[first] == 0.0f) ++first;
  if (first == static_cast<long>(rec.size())) {
    fail("the recording is silent");
    return 1;
  }
  const long start = first - 1;
  std::printf("recording: %zu frames, playback starts at frame %ld\n", rec.size(), start);
  auto played = [&](long i) {
    return start + i < static_cast<long>(rec.size()) ? rec[start + i] : 0.0f;
  };

  // The scale normalisation gave the sound, from the loudest frames of the
  // second call on.
  double scale = 0;
  long best = n;
  for (long i = n; i < std::min(s, 8 * n); ++i) {
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  }
  scale = static_cast<double>(played(best)) / x[best];
  std::printf("scale of the played sound: %.7f\n", scale);
  auto y = [&](long i) { return static_cast<float>(scale * x[i]); };

  for (long i = 0; i < n; ++i) {
    const float expected = (y(i) * static_cast<float>(i)) / static_cast<float>(n);
    if (std::fabs(played(i) - expected) > kTolerance) {
      fail("fade-in frame " + std::to_string(i) + ": " + std::to_string(played(i)) +
           " instead of " + std::to_string(expected));
      break;
    }
  }

  // The sound plays unchanged until the fade-out begins; the fade-out's first
  // frame has gain 1, so it is the frame before the first that differs.
  long differs = n;
  while (differs < s && std::fabs(played(differs) - y(differs)) <= kTolerance) ++differs;
  const long fade = differs - 1;
  std::printf("fade-out starts at frame %ld (%.3f s at 48 kHz)\n", fade, fade / 48000.0);
  if (fade % n != 0) fail("the fade-out does not start at a call boundary");
  if (fade < fadeMin || fade > fadeMax) {
    fail("the fade-out starts at frame " + std::to_string(fade) + ", not within " +
         std::to_string(fadeMin) + " .. " + std::to_string(fadeMax));
  }
  for (long i = 0; i < n && fade + i < s; ++i) {
    const float expected = (y(fade + i) * static_cast<float>(n - i)) / static_cast<float>(n);
    if (std::fabs(played(fade + i) - expected) > kTolerance) {
      fail("fade-out frame " + std::to_string(i) + ": " + std::to_string(played(fade + i)) +
           " instead of " + std::to_string(expected));
      break;
    }
  }
  for (long i = start + fade + n; i < static_cast<long>(rec.size()); ++i) {
    if (rec[i] != 0.0f) {
      fail("sound after the fade-out at recorded frame " + std::to_string(i));
      break;
    }
  }
  if (start + fade + n > static_cast<long>(rec.size()))
    fail("the recording ends before the fade-out does");
  if (failures == 0) std::printf("OK\n");
  return failures == 0 ? 0 : 1;
}
