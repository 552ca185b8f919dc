// Checks on what the window end-to-end test recorded.
//
//   window_e2e_checks sound FILE        raw float32 mono: a stretch of clearly
//                                       non-silent audio (the 0.95 tone)
//   window_e2e_checks meter FILE W H    raw RGB screenshot: pixels of the
//                                       meter's cool and hot ramps and of the
//                                       window's background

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

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "sound" && argc == 3) return checkSound(argv[2]) ? 0 : 1;
  if (what == "meter" && argc == 5) {
    return checkMeter(argv[2], std::atol(argv[3]), std::atol(argv[4])) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s sound FILE | meter FILE WIDTH HEIGHT\n", argv[0]);
  return 2;
}
