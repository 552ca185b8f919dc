// SPDX-License-Identifier: MIT
#pragma once
// Floats to the integers of a 16 or 24-bit file: scaled by 2^(bits-1),
// optionally dithered, rounded to the nearest integer (ties to even) and held
// to the integer range. The caller writes the integers as they are, so the
// file holds exactly what these functions compute.

#include <cstdint>
#include <span>

namespace qelp {

// Triangular dither over ±1 step of the target: the difference of two
// uniform values in [0, 1), both taken from one 64-bit draw of SplitMix64.
// The same seed gives the same sequence on every machine.
class TpdfDither {
 public:
  explicit TpdfDither(uint64_t seed) : state_(seed) {}
  // One value in (-1, 1), in steps of the target.
  double next() {
    const uint64_t r = draw();
    constexpr double kScale = 0x1p-32;
    return (static_cast<double>(r >> 32) - static_cast<double>(r & 0xffffffffu)) * kScale;
  }

 private:
  uint64_t draw() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

// out[i] = round(in[i] * 2^(bits-1) + dither) held to [-2^(bits-1), 2^(bits-1) - 1];
// no dither when `dither` is null. NaN becomes 0. `out` holds in.size() values.
void quantize(std::span<const float> in, std::span<int32_t> out, int bits, TpdfDither* dither);

}  // namespace qelp
