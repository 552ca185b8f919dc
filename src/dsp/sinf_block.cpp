// SPDX-License-Identifier: MIT
// Compiled once per instruction set: foreach_target.h includes this file again
// for each one, with HWY_NAMESPACE naming it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/sinf_block.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "dsp/sinf_block.h"

#ifndef QELP_DSP_SINF_BLOCK_ONCE
#define QELP_DSP_SINF_BLOCK_ONCE
namespace qelp::sinf_detail {

// The bits of 4/π after 24 zero bits, in 64-bit words, most significant
// first. The 96-bit window an exponent needs starts at bit 8k of this, for
// k = (bits >> 26) & 15 (the library reads it as entries k, k + 4 and k + 8
// of a table of 32-bit words that overlap by 24 bits).
constexpr uint64_t kInvPio4Words[4] = {0x000000a2f9836e4eull, 0x441529fc2757d1f5ull,
                                       0x34ddc0db6295993cull, 0x4390410000000000ull};

constexpr double kHalfPiInverse24 = 0x1.45f306dc9c883p+23;  // 2/π · 2^24
constexpr double kHalfPi = 0x1.921fb54442d18p0;
// π/2 · 2^-62: radians per step of the 2.62 fixed-point fraction of a quadrant.
constexpr double kHalfPi62 = 0x1.921fb54442d18p-62;
// Cosine and sine polynomials on [−π/4, π/4].
constexpr double kC0 = 0x1p0, kC1 = -0x1.ffffffd0c621cp-2, kC2 = 0x1.55553e1068f19p-5,
                 kC3 = -0x1.6c087e89a359dp-10, kC4 = 0x1.99343027bf8c3p-16;
constexpr double kS1 = -0x1.555545995a603p-3, kS2 = 0x1.1107605230bc4p-7,
                 kS3 = -0x1.994eb3774cf24p-13;

// The classes of |y|, by the top 12 bits of the float as the library tests
// them, written as the floats where each class ends.
constexpr double kTinyEnd = 0x1p-12;  // below: sin y rounds to y
constexpr double kSmallEnd = 0.75;    // below (top bits under those of π/4): no reduction
constexpr double kMidEnd = 120.0;     // below: one multiply-subtract reduction
// Beyond: integer reduction; infinities and NaNs.

namespace {

// The only positive floats whose sines the library's two builds round
// differently: just off multiples of π/2 below 120, where x − n·π/2 cancels
// all but a few bits and rounding n·π/2 on its own shows.
constexpr float kRoundingWitnesses[] = {0x1.ab6152p+5f, 0x1.46b80ep+6f, 0x1.46ba88p+6f,
                                        0x1.52e6c0p+6f, 0x1.9eb0a8p+6f, 0x1.d0f4aap+6f};

// Arguments the self-check runs: a spread over every class and exponent from
// 2^-24 to 2^127, both signs, with multiples of π/2 (where the reduction
// cancels most) and quarter integers in between, then the witnesses above.
std::vector<float> checkArguments() {
  constexpr int kCount = 1 << 14;
  std::vector<float> inputs(kCount);
  uint32_t state = 0x12345678u;
  for (int i = 0; i < kCount; i++) {
    state = state * 1664525u + 1013904223u;
    const uint32_t exponent = 103u + (state >> 8) % 152u;
    const uint32_t bits =
        (state & 0x80000000u) | (exponent << 23) | ((state * 2654435761u) & 0x7fffffu);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (i % 16 == 1) value = static_cast<float>(i / 16) * 1.5707964f;
    if (i % 16 == 2) value = static_cast<float>(i) * 0.25f;
    inputs[static_cast<size_t>(i)] = value;
  }
  for (const float witness : kRoundingWitnesses) {
    inputs.push_back(witness);
    inputs.push_back(-witness);
  }
  return inputs;
}

}  // namespace

enum Variant : int { kNone = 0, kSeparateVariant = 1, kFusedVariant = 2 };

}  // namespace qelp::sinf_detail
#endif  // QELP_DSP_SINF_BLOCK_ONCE

HWY_BEFORE_NAMESPACE();
namespace qelp::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace sc = qelp::sinf_detail;

// One double lane per float; a vector of floats is half as wide.
using D = hn::ScalableTag<double>;
using DF = hn::Rebind<float, D>;

void sinfScalar(const float* in, float* out, int64_t count) {
  for (int64_t i = 0; i < count; i++) out[i] = sinf(in[i]);
}

// The single-lane target lacks the 32-bit view of 64-bit lanes that the
// fixed-point products need, and would gain nothing over sinf itself.
#if HWY_TARGET != HWY_SCALAR

// Where the instruction set has no FMA, Highway's MulAdd rounds twice: that
// is the separate variant, not the fused one.
constexpr bool kHasFused = HWY_NATIVE_FMA;

// With two double lanes the vector path is slower than the library's own
// scalar sinf (bench_sinf: 1.1 to 1.8 times its time on SSE4 and SSSE3), so
// sinfBlock takes it only from four lanes up; it is still built, checked and
// tested on the narrower targets.
constexpr bool kVectorPays = HWY_HAVE_SCALABLE || HWY_MAX_BYTES >= 32;

// a*b + c and c − a*b in the library's rounding.
template <bool kFused, class V>
HWY_INLINE V MulAddAs(V a, V b, V c) {
  if constexpr (kFused) {
    return hn::MulAdd(a, b, c);
  } else {
    return hn::Add(hn::Mul(a, b), c);
  }
}
template <bool kFused, class V>
HWY_INLINE V NegMulAddAs(V a, V b, V c) {
  if constexpr (kFused) {
    return hn::NegMulAdd(a, b, c);
  } else {
    return hn::Sub(c, hn::Mul(a, b));
  }
}

// What the polynomial stage needs of a lane besides r, as bits of a 64-bit
// word: the sign to apply in the top bit, ready to xor into the result.
constexpr uint64_t kOddBit = 1;       // odd quadrant: the cosine polynomial
constexpr uint64_t kTinyBit = 2;      // the result is the argument itself
constexpr uint64_t kFallbackBit = 4;  // the lane goes through sinf itself
constexpr uint64_t kSignBit = uint64_t{1} << 63;

// The reduction from 120 up (and of infinities and NaNs, to be redone by
// sinf): r, the quadrant n in `turn`, n plus the sign of y in `quarter`.
HWY_INLINE void reduceLarge(hn::Vec<DF> y, hn::Vec<D>& r, hn::Vec<hn::RebindToUnsigned<D>>& turn,
                            hn::Vec<hn::RebindToUnsigned<D>>& quarter) {
  const D d;
  const hn::RebindToSigned<D> di;
  const hn::RebindToUnsigned<D> du;
  const hn::Rebind<uint32_t, D> du32;
  const hn::Repartition<uint32_t, D> duHalves;
  // The mantissa, shifted by the exponent's low three bits, times a 96-bit
  // window of 4/π gives the quadrant and the fraction in 2.62 fixed point:
  // the low product counts only in its low 32 bits, the high one only in
  // its high 32.
  const auto bits = hn::PromoteTo(du, hn::BitCast(du32, y));
  // The window: bits 8k to 8k + 64 of the 4/π words in `top`, the next 64
  // in `next`; shifted in from the words w and w + 1 (w = 8k / 64), the
  // lower word in two steps so that no shift is by 64.
  // (Not IfNegativeThenElse on bit 3 of k moved to the sign: Highway 1.0's
  // SSSE3 and emulated versions take the whole lane for the mask.)
  const auto k = hn::ShiftRight<26>(bits);
  const auto second = hn::TestBit(k, hn::Set(du, 8));
  const auto wordShift = hn::ShiftLeft<3>(hn::And(k, hn::Set(du, 7)));
  const auto lowerShift = hn::Sub(hn::Set(du, 63), wordShift);
  const auto word0 = hn::Set(du, sc::kInvPio4Words[0]);
  const auto word1 = hn::Set(du, sc::kInvPio4Words[1]);
  const auto word2 = hn::Set(du, sc::kInvPio4Words[2]);
  const auto word3 = hn::Set(du, sc::kInvPio4Words[3]);
  const auto w0 = hn::IfThenElse(second, word1, word0);
  const auto w1 = hn::IfThenElse(second, word2, word1);
  const auto w2 = hn::IfThenElse(second, word3, word2);
  const auto top = hn::Or(hn::Shl(w0, wordShift), hn::Shr(hn::ShiftRight<1>(w1), lowerShift));
  const auto next = hn::Or(hn::Shl(w1, wordShift), hn::Shr(hn::ShiftRight<1>(w2), lowerShift));
  const auto shift = hn::And(hn::ShiftRight<23>(bits), hn::Set(du, 7));
  const auto mantissa = hn::Shl(
      hn::Or(hn::And(bits, hn::Set(du, 0x7fffff)), hn::Set(du, 0x800000)), shift);
  // 32x32 -> 64-bit products with the window's three 32-bit words.
  const auto m = hn::BitCast(duHalves, mantissa);
  const auto low = hn::MulEven(m, hn::BitCast(duHalves, hn::ShiftRight<32>(top)));
  const auto middle = hn::MulEven(m, hn::BitCast(duHalves, top));
  const auto high = hn::MulEven(m, hn::BitCast(duHalves, hn::ShiftRight<32>(next)));
  auto fraction = hn::Add(hn::Or(hn::ShiftRight<32>(high), hn::ShiftLeft<32>(low)), middle);
  const auto n = hn::ShiftRight<62>(hn::Add(fraction, hn::Set(du, uint64_t{1} << 61)));
  fraction = hn::Sub(fraction, hn::ShiftLeft<62>(n));
  r = hn::Mul(hn::ConvertTo(d, hn::BitCast(di, fraction)), hn::Set(d, sc::kHalfPi62));
  turn = n;
  // The sign of y counts one more quadrant for the sign of the result.
  quarter = hn::Add(n, hn::ShiftRight<31>(bits));
}

// The lane's bits for the polynomial stage, and r, stored.
HWY_INLINE void storeReduced(hn::Vec<D> r, hn::Vec<hn::RebindToUnsigned<D>> turn,
                             hn::Vec<hn::RebindToUnsigned<D>> quarter,
                             hn::Vec<hn::RebindToUnsigned<D>> flags, double* HWY_RESTRICT reduced,
                             uint64_t* HWY_RESTRICT info) {
  const D d;
  const hn::RebindToUnsigned<D> du;
  // The sign: for the cosine the library's second table (quarters 2 and 3,
  // every coefficient negated), for the sine the sign of quarters 1 and 2
  // applied to r; the polynomials are odd or built of negated terms, so both
  // come down to an exact negation of the result. The flip is bit 1 of the
  // quarter, xor bit 0 for the sine.
  const auto odd = hn::And(turn, hn::Set(du, kOddBit));
  const auto flip = hn::Xor(hn::ShiftRight<1>(quarter), hn::AndNot(turn, quarter));
  hn::Store(r, d, reduced);
  hn::Store(hn::Or(hn::Or(hn::ShiftLeft<63>(flip), odd), flags), du, info);
}

// The library's reduction of every lane of y: r (in double) and the lane's
// bits as above, stored to `reduced` and `info`.
template <bool kFused>
HWY_INLINE void reduceLanes(hn::Vec<DF> y, double* HWY_RESTRICT reduced,
                            uint64_t* HWY_RESTRICT info) {
  const D d;
  const hn::RebindToSigned<D> di;
  const hn::RebindToUnsigned<D> du;
  const hn::Rebind<int32_t, D> di32;

  const auto x = hn::PromoteTo(d, y);
  const auto magnitude = hn::Abs(x);
  const auto mid = hn::Lt(magnitude, hn::Set(d, sc::kMidEnd));
  const auto finite = hn::Lt(magnitude, hn::Set(d, HUGE_VAL));
  auto r = x;
  auto turn = hn::Zero(du);
  auto quarter = hn::Zero(du);

  if (hn::AllFalse(d, mid)) {
    // The common case of long modulations: every lane from 120 up.
    reduceLarge(y, r, turn, quarter);
    const auto fallback = hn::Or(hn::Not(finite), hn::Eq(r, hn::Zero(d)));
    storeReduced(r, turn, quarter,
                 hn::IfThenElseZero(hn::RebindMask(du, fallback), hn::Set(du, kFallbackBit)),
                 reduced, info);
    return;
  }

  // Below the small limit: quadrant 0, r = x.
  const auto tiny = hn::Lt(magnitude, hn::Set(d, sc::kTinyEnd));
  const auto tinyBit = hn::IfThenElseZero(hn::RebindMask(du, tiny), hn::Set(du, kTinyBit));
  const auto small = hn::Lt(magnitude, hn::Set(d, sc::kSmallEnd));
  if (hn::AllTrue(d, small)) {
    // Nothing to reduce, and r is 0 only in a tiny lane.
    hn::Store(x, d, reduced);
    hn::Store(tinyBit, du, info);
    return;
  }
  const auto midOnly = hn::AndNot(small, mid);
  if (!hn::AllFalse(d, midOnly)) {
    // n = ((int32_t)(x · 2/π · 2^24) + 2^23) >> 24, r = x − n·π/2.
    const auto scaled = hn::DemoteTo(
        di32, hn::Mul(hn::IfThenElseZero(midOnly, x), hn::Set(d, sc::kHalfPiInverse24)));
    const auto n32 = hn::ShiftRight<24>(hn::Add(scaled, hn::Set(di32, 0x800000)));
    const auto rMid = NegMulAddAs<kFused>(hn::PromoteTo(d, n32), hn::Set(d, sc::kHalfPi), x);
    r = hn::IfThenElse(midOnly, rMid, r);
    const auto n = hn::BitCast(du, hn::PromoteTo(di, n32));
    turn = hn::IfThenElse(hn::RebindMask(du, midOnly), n, turn);
    quarter = turn;
  }
  const auto large = hn::Not(mid);
  if (!hn::AllFalse(d, large)) {
    auto rLarge = r;
    auto nLarge = turn;
    auto quarterLarge = quarter;
    reduceLarge(y, rLarge, nLarge, quarterLarge);
    const auto largeU = hn::RebindMask(du, large);
    r = hn::IfThenElse(large, rLarge, r);
    turn = hn::IfThenElse(largeU, nLarge, turn);
    quarter = hn::IfThenElse(largeU, quarterLarge, quarter);
  }
  const auto fallback = hn::Or(hn::Not(finite), hn::AndNot(tiny, hn::Eq(r, hn::Zero(d))));
  const auto flags =
      hn::Or(tinyBit, hn::IfThenElseZero(hn::RebindMask(du, fallback), hn::Set(du, kFallbackBit)));
  storeReduced(r, turn, quarter, flags, reduced, info);
}

// The polynomial of every lane, its sign and the library's final rounding.
template <bool kFused>
HWY_INLINE hn::Vec<DF> finishLanes(hn::Vec<D> r, hn::Vec<hn::RebindToUnsigned<D>> lane) {
  const D d;
  const DF df;
  const hn::RebindToUnsigned<D> du;
  const auto r2 = hn::Mul(r, r);
  // Sine polynomial (even quadrants).
  const auto s1p = MulAddAs<kFused>(r2, hn::Set(d, sc::kS3), hn::Set(d, sc::kS2));
  const auto r3 = hn::Mul(r, r2);
  const auto r7 = hn::Mul(r3, r2);
  const auto s = MulAddAs<kFused>(r3, hn::Set(d, sc::kS1), r);
  const auto sine = MulAddAs<kFused>(s1p, r7, s);
  // Cosine polynomial (odd quadrants).
  const auto r4 = hn::Mul(r2, r2);
  const auto c2p = MulAddAs<kFused>(r2, hn::Set(d, sc::kC4), hn::Set(d, sc::kC3));
  const auto c1p = MulAddAs<kFused>(r2, hn::Set(d, sc::kC1), hn::Set(d, sc::kC0));
  const auto r6 = hn::Mul(r4, r2);
  const auto c = MulAddAs<kFused>(r4, hn::Set(d, sc::kC2), c1p);
  const auto cosine = MulAddAs<kFused>(c2p, r6, c);

  const auto odd = hn::RebindMask(d, hn::TestBit(lane, hn::Set(du, kOddBit)));
  const auto tiny = hn::RebindMask(d, hn::TestBit(lane, hn::Set(du, kTinyBit)));
  auto result = hn::IfThenElse(odd, cosine, sine);
  result = hn::Xor(result, hn::BitCast(d, hn::And(lane, hn::Set(du, kSignBit))));
  return hn::DemoteTo(df, hn::IfThenElse(tiny, r, result));
}

// The vector path over a block, in chunks that go through the reduction
// first and the polynomials after: two short loops overlap more of their
// work than one long one. A short last vector goes through a padded copy;
// fallback lanes are redone with sinf from the input, which is still intact
// when they are written even when out is in.
template <bool kFused>
void sinfVector(const float* in, float* out, int64_t count) {
  const D d;
  const DF df;
  const hn::RebindToUnsigned<D> du;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(double);
  constexpr size_t kScratch = std::max<size_t>(256, kMaxLanes);
  HWY_ALIGN double reduced[kScratch];
  HWY_ALIGN uint64_t info[kScratch];
  HWY_ALIGN float lastInputs[kMaxLanes];
  HWY_ALIGN float results[kMaxLanes];
  uint8_t fallbackBits[(kMaxLanes + 7) / 8 + 8];
  const int64_t chunk = static_cast<int64_t>(kScratch) / lanes * lanes;
  for (int64_t begin = 0; begin < count; begin += chunk) {
    const int64_t end = std::min(count, begin + chunk);
    for (int64_t i = begin; i < end; i += lanes) {
      const int64_t here = std::min(lanes, end - i);
      if (here < lanes) {
        std::fill(lastInputs, lastInputs + lanes, 0.0f);
        std::memcpy(lastInputs, in + i, static_cast<size_t>(here) * sizeof(float));
      }
      const auto y = here == lanes ? hn::LoadU(df, in + i) : hn::Load(df, lastInputs);
      reduceLanes<kFused>(y, reduced + (i - begin), info + (i - begin));
    }
    for (int64_t i = begin; i < end; i += lanes) {
      const int64_t here = std::min(lanes, end - i);
      const auto lane = hn::Load(du, info + (i - begin));
      const auto result = finishLanes<kFused>(hn::Load(d, reduced + (i - begin)), lane);
      const auto fallback = hn::TestBit(lane, hn::Set(du, kFallbackBit));
      if (here == lanes && hn::AllFalse(du, fallback)) {
        hn::StoreU(result, df, out + i);
        continue;
      }
      hn::Store(result, df, results);
      hn::StoreMaskBits(du, fallback, fallbackBits);
      for (int64_t l = 0; l < here; l++) {
        const bool redo = (fallbackBits[l / 8] >> (l % 8)) & 1;
        out[i + l] = redo ? sinf(in[i + l]) : results[l];
      }
    }
  }
}

#endif  // HWY_TARGET != HWY_SCALAR

// Runs the given variant; false when this instruction set lacks it.
bool runVariant(int variant, const float* in, float* out, int64_t count) {
#if HWY_TARGET != HWY_SCALAR
  if (kHasFused && variant == sc::kFusedVariant) {
    sinfVector<kHasFused>(in, out, count);
    return true;
  }
  if (variant == sc::kSeparateVariant) {
    sinfVector<false>(in, out, count);
    return true;
  }
#endif
  (void)variant;
  (void)in;
  (void)out;
  (void)count;
  return false;
}

int checkVariant() {
  const std::vector<float> inputs = sc::checkArguments();
  const int64_t count = static_cast<int64_t>(inputs.size());
  std::vector<float> expected(inputs.size());
  std::vector<float> ours(inputs.size());
  sinfScalar(inputs.data(), expected.data(), count);
  for (int variant : {sc::kFusedVariant, sc::kSeparateVariant}) {
    if (!runVariant(variant, inputs.data(), ours.data(), count)) continue;
    if (std::memcmp(expected.data(), ours.data(), inputs.size() * sizeof(float)) == 0) {
      return variant;
    }
  }
  return sc::kNone;
}

}  // namespace

// The variant the self-check chose for this instruction set: each one has its
// own copy of the cached answer.
int SinfVariant() {
  static const int variant = checkVariant();
  return variant;
}

bool SinfVectorTaken() {
#if HWY_TARGET != HWY_SCALAR
  if constexpr (kVectorPays) return SinfVariant() != sc::kNone;
#endif
  return false;
}

void SinfBlock(const float* in, float* out, int64_t count) {
  if (!SinfVectorTaken() || !runVariant(SinfVariant(), in, out, count)) {
    sinfScalar(in, out, count);
  }
}

bool SinfVectorOnly(int variant, const float* in, float* out, int64_t count) {
  return runVariant(variant, in, out, count);
}

}  // namespace qelp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(SinfVariant);
HWY_EXPORT(SinfVectorTaken);
HWY_EXPORT(SinfBlock);
HWY_EXPORT(SinfVectorOnly);

void sinfBlock(const float* in, float* out, int64_t count) {
  HWY_DYNAMIC_DISPATCH(SinfBlock)(in, out, count);
}

bool sinfBlockIsVectorised() {
  return HWY_DYNAMIC_DISPATCH(SinfVectorTaken)();
}

std::optional<SinfRounding> sinfBlockRounding() {
  switch (HWY_DYNAMIC_DISPATCH(SinfVariant)()) {
    case sinf_detail::kFusedVariant:
      return SinfRounding::kFused;
    case sinf_detail::kSeparateVariant:
      return SinfRounding::kSeparate;
    default:
      return std::nullopt;
  }
}

bool sinfBlockVectorOnly(SinfRounding rounding, const float* in, float* out, int64_t count) {
  const int variant = rounding == SinfRounding::kFused ? sinf_detail::kFusedVariant
                                                       : sinf_detail::kSeparateVariant;
  return HWY_DYNAMIC_DISPATCH(SinfVectorOnly)(variant, in, out, count);
}

}  // namespace qelp
#endif  // HWY_ONCE
