// SPDX-License-Identifier: MIT
#pragma once
// Test signals and bit-for-bit comparison for the kernel tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

namespace qelp::testing {

// A small fixed generator of 64-bit words and of doubles in [0, 1), so that a
// failure names its arguments again.
struct Lcg {
  uint64_t state;
  uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state;
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// Noise in [−amplitude, amplitude], the same for the same seed.
inline std::vector<float> noise(int64_t n, uint32_t seed, float amplitude = 1.0f) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  std::vector<float> x(static_cast<size_t>(n));
  for (float& v : x) v = uniform(generator);
  return x;
}

// A musical test signal: two partials under a slow swell, plus a little noise.
inline std::vector<float> music(int64_t n, double rate, uint32_t seed) {
  std::vector<float> x = noise(n, seed, 0.02f);
  for (int64_t i = 0; i < n; i++) {
    const double t = static_cast<double>(i) / rate;
    const double swell = 0.5 + 0.4 * std::sin(6.283185307179586 * 1.7 * t);
    x[static_cast<size_t>(i)] +=
        static_cast<float>(swell * (0.6 * std::sin(6.283185307179586 * 330.0 * t) +
                                    0.3 * std::sin(6.283185307179586 * 2710.0 * t)));
  }
  return x;
}

inline std::vector<float> sine(int64_t n, double frequency, double rate, double amplitude = 1.0,
                               double phase = 0.0) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    x[static_cast<size_t>(i)] = static_cast<float>(
        amplitude *
        std::sin(6.283185307179586 * frequency * static_cast<double>(i) / rate + phase));
  }
  return x;
}

template <typename T>
::testing::AssertionResult sameBits(std::span<const T> expected, std::span<const T> actual) {
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure()
           << "lengths differ: " << expected.size() << " vs " << actual.size();
  }
  for (size_t i = 0; i < expected.size(); i++) {
    if (std::memcmp(&expected[i], &actual[i], sizeof(T)) != 0) {
      return ::testing::AssertionFailure()
             << "first difference at " << i << " of " << expected.size() << ": " << expected[i]
             << " vs " << actual[i];
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameBits(const std::vector<float>& expected,
                                           const std::vector<float>& actual) {
  return sameBits<float>(expected, actual);
}

inline ::testing::AssertionResult sameBits(const std::vector<double>& expected,
                                           const std::vector<double>& actual) {
  return sameBits<double>(expected, actual);
}

inline bool allFinite(std::span<const float> x) {
  for (float v : x) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Frequency of a steady tone from its zero crossings between samples a and b.
inline double crossingFrequency(std::span<const float> x, int64_t a, int64_t b, double rate) {
  int64_t first = -1, last = -1, crossings = 0;
  double firstAt = 0.0, lastAt = 0.0;
  for (int64_t i = a; i + 1 < b; i++) {
    const float u = x[static_cast<size_t>(i)], v = x[static_cast<size_t>(i + 1)];
    if (u < 0.0f && v >= 0.0f) {
      const double at =
          static_cast<double>(i) + static_cast<double>(u) / static_cast<double>(u - v);
      if (first < 0) {
        first = i;
        firstAt = at;
      } else {
        crossings++;
      }
      last = i;
      lastAt = at;
    }
  }
  if (crossings == 0 || last == first) return 0.0;
  return static_cast<double>(crossings) * rate / (lastAt - firstAt);
}

// Magnitude of the DFT bin of frequency f over samples [a, b), as an amplitude.
inline double toneAmplitude(std::span<const float> x, int64_t a, int64_t b, double f, double rate) {
  double re = 0.0, im = 0.0;
  for (int64_t i = a; i < b; i++) {
    const double w = 6.283185307179586 * f * static_cast<double>(i) / rate;
    re += static_cast<double>(x[static_cast<size_t>(i)]) * std::cos(w);
    im += static_cast<double>(x[static_cast<size_t>(i)]) * std::sin(w);
  }
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(b - a);
}

}  // namespace qelp::testing
