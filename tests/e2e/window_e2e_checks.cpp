// SPDX-License-Identifier: MIT
// Checks on what the window end-to-end test recorded.
//
//   window_e2e_checks sound FILE        raw float32 mono: a stretch of clearly
//                                       non-silent audio (the 0.95 tone)
//   window_e2e_checks meter FILE W H    raw RGB screenshot: pixels of the
//                                       meter's cool and hot ramps and of the
//                                       window's background
//   window_e2e_checks waveform FILE W H STAGE
//                                       raw RGB screenshot: where the waveform
//                                       view shows the sound's and the
//                                       snapshot's colours, for the test's
//                                       sound (2 s of tone, 1 s of silence) at
//                                       STAGE: loaded, resampled (by 0.5) or
//                                       reverted
//
// The waveform's colours are those of ui/waveform_view.h; the view fills its
// columns with them exactly, without blending.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool checkSound(const char* path) {
  const std::vector<unsigned char> bytes = readAll(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  for (size_t i = 0; i < samples.size(); ++i) {
    std::memcpy(&samples[i], bytes.data() + i * sizeof(float), sizeof(float));
  }
  constexpr size_t kSecond = 48000;
  if (samples.size() < kSecond) {
    std::fprintf(stderr, "only %zu samples recorded\n", samples.size());
    return false;
  }
  float peak = 0.0f;
  for (float x : samples) peak = std::fmax(peak, std::fabs(x));
  // One-second windows: the tone (peak 0.95) has an RMS near 0.67.
  double best = 0.0;
  for (size_t start = 0; start + kSecond <= samples.size(); start += kSecond / 10) {
    double sum = 0.0;
    for (size_t i = start; i < start + kSecond; ++i) sum += double(samples[i]) * samples[i];
    best = std::fmax(best, std::sqrt(sum / kSecond));
  }
  std::printf("recorded %zu samples, peak %.3f, best 1 s RMS %.3f\n", samples.size(), peak, best);
  return peak > 0.9f && peak < 1.0f && best > 0.6;
}

bool near(double a, double b) {
  return std::fabs(a - b) < 10.0;
}

bool checkMeter(const char* path, long width, long height) {
  const std::vector<unsigned char> rgb = readAll(path);
  if (static_cast<long>(rgb.size()) < width * height * 3) {
    std::fprintf(stderr, "screenshot too short\n");
    return false;
  }
  long cool = 0, hot = 0, background = 0;
  for (long i = 0; i < width * height * 3; i += 3) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    // The window: (0.19, 0.18, 0.23).
    if (std::abs(r - 48) <= 2 && std::abs(g - 46) <= 2 && std::abs(b - 59) <= 2) {
      ++background;
      continue;
    }
    // The lower part: base (0, 0.3, 0.3) to cool(1/sqrt 2) = (0.71, 0.61, 0.09).
    double t = r / 180.3;
    if (t > 0.05 && t <= 1.02 && near(g, 76.5 + 78.0 * t) && near(b, 76.5 - 54.1 * t)) {
      ++cool;
      continue;
    }
    // The hot part: hot base (0.7, 0.5, 0.2) towards hot(0.95) = (0.98, 0.03, 0.3).
    t = (127.5 - g) / 121.1;
    if (t > 0.05 && t <= 1.02 && near(r, 178.5 + 71.4 * t) && near(b, 51.0 + 24.2 * t)) ++hot;
  }
  std::printf("meter pixels: cool %ld, hot %ld; window background %ld\n", cool, hot, background);
  return cool > 500 && hot > 50 && background > 1000;
}

struct Rgb {
  int r, g, b;
};
// ui/waveform_view.h: kWaveformBackgroundColor, kWaveformSoundColor,
// kWaveformSnapshotColor.
constexpr Rgb kWaveformBackground{31, 29, 38};
constexpr Rgb kWaveformSound{26, 230, 179};
constexpr Rgb kWaveformSnapshot{84, 96, 120};

bool is(const unsigned char* pixel, Rgb c) {
  return pixel[0] == c.r && pixel[1] == c.g && pixel[2] == c.b;
}

// Which columns of the waveform hold each colour, as fractions of its width.
struct WaveformColumns {
  long width = 0;
  std::vector<bool> sound, snapshot;

  // Past the last column with the colour: 0.0 when there is none.
  static double end(const std::vector<bool>& has) {
    for (size_t x = has.size(); x > 0; --x) {
      if (has[x - 1]) return static_cast<double>(x) / static_cast<double>(has.size());
    }
    return 0.0;
  }
  // The share of the columns in [from, to) that hold the colour.
  static double share(const std::vector<bool>& has, double from, double to) {
    const auto first = static_cast<size_t>(from * static_cast<double>(has.size()));
    const auto last = static_cast<size_t>(to * static_cast<double>(has.size()));
    long count = 0;
    for (size_t x = first; x < last; ++x) count += has[x] ? 1 : 0;
    return last > first ? static_cast<double>(count) / static_cast<double>(last - first) : 0.0;
  }
};

// The view is the box around the pixels of its background colour, which
// nothing else in the window has.
bool findWaveform(const std::vector<unsigned char>& rgb, long width, long height,
                  WaveformColumns* columns) {
  long left = width, right = -1, top = height, bottom = -1;
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      if (!is(&rgb[static_cast<size_t>((y * width + x) * 3)], kWaveformBackground)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right - left < 100 || bottom - top < 60) {
    std::fprintf(stderr, "no waveform view on the screen\n");
    return false;
  }
  columns->width = right - left + 1;
  columns->sound.assign(static_cast<size_t>(columns->width), false);
  columns->snapshot.assign(static_cast<size_t>(columns->width), false);
  for (long y = top; y <= bottom; ++y) {
    for (long x = left; x <= right; ++x) {
      const unsigned char* pixel = &rgb[static_cast<size_t>((y * width + x) * 3)];
      const auto column = static_cast<size_t>(x - left);
      if (is(pixel, kWaveformSound)) columns->sound[column] = true;
      if (is(pixel, kWaveformSnapshot)) columns->snapshot[column] = true;
    }
  }
  std::printf("waveform %ldx%ld at %ld,%ld\n", columns->width, bottom - top + 1, left, top);
  return true;
}

bool within(const char* what, double value, double low, double high) {
  if (value >= low && value <= high) return true;
  std::fprintf(stderr, "%s is %.3f, not within %.2f..%.2f\n", what, value, low, high);
  return false;
}

// The sound fills the view's width with the longer of the sound and the
// snapshot: 3 s. Loaded, the tone covers the first two thirds and the
// silence shows no colour. Resampled by 0.5, the sound is half as long (the
// tone's first third) and the snapshot, the whole original, shows beside it
// where the sound has ended. Reverted, they are exchanged: the sound covers
// two thirds again and the shorter snapshot hides behind it.
bool checkWaveform(const char* path, long width, long height, const std::string& stage) {
  const std::vector<unsigned char> rgb = readAll(path);
  if (static_cast<long>(rgb.size()) < width * height * 3) {
    std::fprintf(stderr, "screenshot too short\n");
    return false;
  }
  WaveformColumns c;
  if (!findWaveform(rgb, width, height, &c)) return false;
  const double soundEnd = WaveformColumns::end(c.sound);
  const double snapshotEnd = WaveformColumns::end(c.snapshot);
  std::printf("%s: sound up to %.3f, snapshot up to %.3f, snapshot in the middle third %.3f\n",
              stage.c_str(), soundEnd, snapshotEnd, WaveformColumns::share(c.snapshot, 0.40, 0.62));
  // The silent last third: nothing but the zero line.
  const bool silent =
      within("sound colour in the silence", WaveformColumns::share(c.sound, 0.72, 1.0), 0.0, 0.0) &&
      within("snapshot colour in the silence", WaveformColumns::share(c.snapshot, 0.72, 1.0), 0.0,
             0.0);
  if (stage == "loaded") {
    return silent && within("the sound's end", soundEnd, 0.60, 0.70) &&
           within("the snapshot's end", snapshotEnd, 0.0, 0.0);
  }
  if (stage == "resampled") {
    return silent && within("the sound's end", soundEnd, 0.28, 0.38) &&
           within("the snapshot's end", snapshotEnd, 0.60, 0.70) &&
           within("the snapshot beside the sound", WaveformColumns::share(c.snapshot, 0.40, 0.62),
                  0.9, 1.0);
  }
  if (stage == "reverted") {
    return silent && within("the sound's end", soundEnd, 0.60, 0.70) &&
           within("the snapshot's end", snapshotEnd, 0.0, 0.38);
  }
  std::fprintf(stderr, "unknown stage %s\n", stage.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "sound" && argc == 3) return checkSound(argv[2]) ? 0 : 1;
  if (what == "meter" && argc == 5) {
    return checkMeter(argv[2], std::atol(argv[3]), std::atol(argv[4])) ? 0 : 1;
  }
  if (what == "waveform" && argc == 6) {
    return checkWaveform(argv[2], std::atol(argv[3]), std::atol(argv[4]), argv[5]) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: %s sound FILE | meter FILE WIDTH HEIGHT | waveform FILE WIDTH HEIGHT "
               "loaded|resampled|reverted\n",
               argv[0]);
  return 2;
}
