#include "files/sample_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qelp {
namespace {

// Eight lanes as the compiler's generic vectors: one AVX register where the
// machine has it, two SSE registers (or scalar code) where it does not. Every
// lane operation is the same IEEE single-precision operation as the scalar one.
using Floats = float __attribute__((vector_size(32)));
using Bits = uint32_t __attribute__((vector_size(32)));
constexpr int64_t kLanes = 8;

Floats loadFloats(const float* p) {
  Floats v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
Bits loadBits(const float* p) {
  Bits v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(float* p, const Floats& v) {
  std::memcpy(p, &v, sizeof v);
}
void store(float* p, const Bits& v) {
  std::memcpy(p, &v, sizeof v);
}

constexpr uint32_t kExponentMask = 0x7f800000u;
constexpr uint32_t kMagnitudeMask = 0x7fffffffu;

uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
float floatOf(uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// All exponent bits set: an infinity or a NaN.
uint32_t zeroIfNonFinite(uint32_t b) {
  return (b & kExponentMask) == kExponentMask ? 0u : b;
}
Bits zeroIfNonFinite(Bits b) {
  const Bits nonFinite = (Bits)((b & kExponentMask) == kExponentMask);
  return b & ~nonFinite;
}

Bits reverseBytes(Bits b) {
  return (b >> 24) | ((b >> 8) & 0xff00u) | ((b << 8) & 0xff0000u) | (b << 24);
}

// The scalar comparison `a > peak`: false for a NaN, so the peak stays.
Floats keepLarger(Floats peak, Floats a) {
  const Bits wins = (Bits)(a > peak);
  return (Floats)(((Bits)a & wins) | ((Bits)peak & ~wins));
}

Floats magnitude(Floats v) {
  return (Floats)((Bits)v & kMagnitudeMask);
}

}  // namespace

void swapAndZeroNonFinite(std::span<float> samples, bool swap) {
  float* p = samples.data();
  const int64_t n = static_cast<int64_t>(samples.size());
  int64_t i = 0;
  if (swap) {
    for (; i + kLanes <= n; i += kLanes)
      store(p + i, zeroIfNonFinite(reverseBytes(loadBits(p + i))));
    for (; i < n; ++i) p[i] = floatOf(zeroIfNonFinite(__builtin_bswap32(bitsOf(p[i]))));
  } else {
    for (; i + kLanes <= n; i += kLanes) store(p + i, zeroIfNonFinite(loadBits(p + i)));
    for (; i < n; ++i) p[i] = floatOf(zeroIfNonFinite(bitsOf(p[i])));
  }
}

float peakMagnitude(std::span<const float> samples) {
  const float* p = samples.data();
  const int64_t n = static_cast<int64_t>(samples.size());
  // Four independent running maxima hide the comparison latency. The maximum
  // does not depend on the order in which the samples are compared.
  Floats peak0{}, peak1{}, peak2{}, peak3{};
  int64_t i = 0;
  for (; i + 4 * kLanes <= n; i += 4 * kLanes) {
    peak0 = keepLarger(peak0, magnitude(loadFloats(p + i)));
    peak1 = keepLarger(peak1, magnitude(loadFloats(p + i + kLanes)));
    peak2 = keepLarger(peak2, magnitude(loadFloats(p + i + 2 * kLanes)));
    peak3 = keepLarger(peak3, magnitude(loadFloats(p + i + 3 * kLanes)));
  }
  for (; i + kLanes <= n; i += kLanes) peak0 = keepLarger(peak0, magnitude(loadFloats(p + i)));
  peak0 = keepLarger(keepLarger(peak0, peak1), keepLarger(peak2, peak3));
  float peak = 0.0f;
  for (int64_t lane = 0; lane < kLanes; ++lane) {
    if (peak0[lane] > peak) peak = peak0[lane];
  }
  for (; i < n; ++i) {
    const float a = std::fabs(p[i]);
    if (a > peak) peak = a;
  }
  return peak;
}

void divideSamples(std::span<const float> in, std::span<float> out, float divisor) {
  const float* src = in.data();
  float* dst = out.data();
  const int64_t n = static_cast<int64_t>(in.size());
  const Floats d = Floats{} + divisor;
  int64_t i = 0;
  for (; i + kLanes <= n; i += kLanes) store(dst + i, loadFloats(src + i) / d);
  for (; i < n; ++i) dst[i] = src[i] / divisor;
}

}  // namespace qelp
