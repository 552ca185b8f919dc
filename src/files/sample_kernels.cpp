// SPDX-License-Identifier: MIT
#include "files/sample_kernels.h"

#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// Compiles the vector loops once for each instruction set and picks one of the compiled variants
// at run time. foreach_target.h includes the file named here again for its targets, so the code up
// to HWY_AFTER_NAMESPACE is built repeatedly, each time under another HWY_NAMESPACE, while the
// HWY_ONCE part is built a single time and holds the span functions that callers use. Both loops
// take whole vectors first and finish the rest sample by sample.
#define HWY_TARGET_INCLUDE "files/sample_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qelp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr uint32_t kExponentMask = 0x7f800000u;

// All exponent bits set: an infinity or a NaN, which become 0.0.
HWY_INLINE uint32_t ZeroIfNonFinite(uint32_t b) {
  return (b & kExponentMask) == kExponentMask ? 0u : b;
}
template <class D, class V>
HWY_INLINE V ZeroIfNonFinite(D du, V b) {
  const auto exponent = hn::Set(du, kExponentMask);
  return hn::IfThenZeroElse(hn::Eq(hn::And(b, exponent), exponent), b);
}

HWY_INLINE uint32_t ReverseBytes(uint32_t b) {
  // 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000, which combine to 0x44332211.
  return (b >> 24) | ((b >> 8) & 0xff00u) | ((b << 8) & 0xff0000u) | (b << 24);
}
template <class D, class V>
HWY_INLINE V ReverseBytes(D du, V b) {
  const auto low = hn::And(hn::ShiftRight<8>(b), hn::Set(du, 0xff00u));
  const auto high = hn::And(hn::ShiftLeft<8>(b), hn::Set(du, 0xff0000u));
  return hn::Or(hn::Or(hn::ShiftRight<24>(b), low), hn::Or(high, hn::ShiftLeft<24>(b)));
}

void SwapAndZeroNonFinite(float* HWY_RESTRICT samples, size_t count, bool swap) {
  const hn::ScalableTag<float> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const size_t N = hn::Lanes(d);
  // Only moves and bit operations touch the samples, so no NaN is quieted on
  // the way and the result is the bit pattern the scalar rule gives.
  size_t i = 0;
  for (; i + N <= count; i += N) {
    auto b = hn::BitCast(du, hn::LoadU(d, samples + i));
    // The swap has to come before the exponent test: a big-endian infinity (7f 80 00 00) loads on
    // a little-endian host as 0x0000807f, which would pass as finite.
    if (swap) b = ReverseBytes(du, b);
    hn::StoreU(hn::BitCast(d, ZeroIfNonFinite(du, b)), d, samples + i);
  }
  for (; i < count; ++i) {
    uint32_t b;
    std::memcpy(&b, samples + i, sizeof b);
    if (swap) b = ReverseBytes(b);
    b = ZeroIfNonFinite(b);
    std::memcpy(samples + i, &b, sizeof b);
  }
}

void DivideSamples(const float* in, float* out, size_t count, float divisor) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  const auto by = hn::Set(d, divisor);
  size_t i = 0;
  // Each vector is loaded before the same positions are stored, so `out` may equal `in`; the
  // pointers therefore carry no HWY_RESTRICT.
  for (; i + N <= count; i += N) hn::StoreU(hn::Div(hn::LoadU(d, in + i), by), d, out + i);
  for (; i < count; ++i) out[i] = in[i] / divisor;
}

}  // namespace HWY_NAMESPACE
}  // namespace qelp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(SwapAndZeroNonFinite);
HWY_EXPORT(DivideSamples);

void swapAndZeroNonFinite(std::span<float> samples, bool swap) {
  HWY_DYNAMIC_DISPATCH(SwapAndZeroNonFinite)(samples.data(), samples.size(), swap);
}

void divideSamples(std::span<const float> in, std::span<float> out, float divisor) {
  HWY_DYNAMIC_DISPATCH(DivideSamples)(in.data(), out.data(), in.size(), divisor);
}

}  // namespace qelp
#endif  // HWY_ONCE
