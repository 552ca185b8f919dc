// SPDX-License-Identifier: MIT
// Compiled once per Highway target (foreach_target.h includes this file again
// for each); the best one is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/hilbert_fir.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include "dsp/hilbert_fir.h"

#include <atomic>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace qelp::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Each lane of each accumulator is one output's sum, taken in tap order, so
// vectorising across outputs keeps every sum's rounding. kVectors accumulators
// per pass over the taps keep the adders busy while each sum waits for its
// previous addition.
template <int kVectors, int kFirstTap, int kTapStep>
HWY_INLINE void firPass(const double* HWY_RESTRICT coefficients, const double* HWY_RESTRICT scaled,
                        double* HWY_RESTRICT out) {
  const hn::ScalableTag<double> d;
  const size_t N = hn::Lanes(d);
  auto a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
  auto a4 = hn::Zero(d), a5 = hn::Zero(d), a6 = hn::Zero(d), a7 = hn::Zero(d);
  for (int i = kFirstTap; i <= 512; i += kTapStep) {
    const auto c = hn::Set(d, coefficients[i]);
    const double* p = scaled + i;
    a0 = hn::Add(a0, hn::Mul(c, hn::LoadU(d, p)));
    if constexpr (kVectors > 1) a1 = hn::Add(a1, hn::Mul(c, hn::LoadU(d, p + N)));
    if constexpr (kVectors > 2) a2 = hn::Add(a2, hn::Mul(c, hn::LoadU(d, p + 2 * N)));
    if constexpr (kVectors > 3) a3 = hn::Add(a3, hn::Mul(c, hn::LoadU(d, p + 3 * N)));
    if constexpr (kVectors > 4) a4 = hn::Add(a4, hn::Mul(c, hn::LoadU(d, p + 4 * N)));
    if constexpr (kVectors > 5) a5 = hn::Add(a5, hn::Mul(c, hn::LoadU(d, p + 5 * N)));
    if constexpr (kVectors > 6) a6 = hn::Add(a6, hn::Mul(c, hn::LoadU(d, p + 6 * N)));
    if constexpr (kVectors > 7) a7 = hn::Add(a7, hn::Mul(c, hn::LoadU(d, p + 7 * N)));
  }
  hn::StoreU(a0, d, out);
  if constexpr (kVectors > 1) hn::StoreU(a1, d, out + N);
  if constexpr (kVectors > 2) hn::StoreU(a2, d, out + 2 * N);
  if constexpr (kVectors > 3) hn::StoreU(a3, d, out + 3 * N);
  if constexpr (kVectors > 4) hn::StoreU(a4, d, out + 4 * N);
  if constexpr (kVectors > 5) hn::StoreU(a5, d, out + 5 * N);
  if constexpr (kVectors > 6) hn::StoreU(a6, d, out + 6 * N);
  if constexpr (kVectors > 7) hn::StoreU(a7, d, out + 7 * N);
}

// Fixed-width targets only: scalable vectors (SVE, RVV) cannot be held in
// arrays, and one lane has no window to share.
#if !HWY_HAVE_SCALABLE && HWY_TARGET != HWY_SCALAR
// The odd taps over kVectors accumulators, each load serving several taps.
// Accumulator j at tap i needs the vector at scaled + i + j·N, which is the
// one accumulator j - 1 needs at tap i + N. So the taps i ≡ 1 (mod N) keep a
// window of the vectors they need and load one new vector per tap; the other
// odd taps (N > 2) load theirs. Taps still go in ascending order for every
// accumulator, one multiply and one add each.
//
// The window is a ring: at group step k the vector for accumulator j sits in
// slot (k + j) mod kVectors, and the new one replaces the one no longer
// needed. kSlot is k mod kVectors, known at compile time, so every slot is a
// register and the window never moves. The steps of one turn are straight
// code, where the compiler would keep each other-tap load for its reuse one
// step later; a compiler-only fence before each step stops that, as those
// vectors would not fit in the registers.
template <int kVectors, int kSlot, class V>
HWY_INLINE void firOddStep(const double* HWY_RESTRICT coefficients,
                           const double* HWY_RESTRICT scaled, int base, V (&acc)[kVectors],
                           V (&window)[kVectors]) {
  const hn::ScalableTag<double> d;
  constexpr int N = static_cast<int>(hn::MaxLanes(d));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  window[(kSlot + kVectors - 1) % kVectors] = hn::LoadU(d, scaled + base + (kVectors - 1) * N);
  const V c = hn::Set(d, coefficients[base]);
  for (int j = 0; j < kVectors; j++) {
    acc[j] = hn::Add(acc[j], hn::Mul(c, window[(kSlot + j) % kVectors]));
  }
  for (int r = 2; r < N; r += 2) {
    const V cr = hn::Set(d, coefficients[base + r]);
    const double* p = scaled + base + r;
    for (int j = 0; j < kVectors; j++) {
      acc[j] = hn::Add(acc[j], hn::Mul(cr, hn::LoadU(d, p + j * N)));
    }
  }
}

// Steps kSlots... of one turn of the ring, from tap base on.
template <int kVectors, class V, int... kSlots>
HWY_INLINE void firOddSteps(const double* HWY_RESTRICT coefficients,
                            const double* HWY_RESTRICT scaled, int base, V (&acc)[kVectors],
                            V (&window)[kVectors], std::integer_sequence<int, kSlots...>) {
  constexpr int N = static_cast<int>(hn::MaxLanes(hn::ScalableTag<double>()));
  (firOddStep<kVectors, kSlots>(coefficients, scaled, base + kSlots * N, acc, window), ...);
}

template <int kVectors>
HWY_INLINE void firPassOdd(const double* HWY_RESTRICT coefficients,
                           const double* HWY_RESTRICT scaled, double* HWY_RESTRICT out) {
  const hn::ScalableTag<double> d;
  using V = hn::Vec<decltype(d)>;
  constexpr int N = static_cast<int>(hn::MaxLanes(d));
  constexpr int kSteps = 512 / N;  // taps 1, 1 + N, ... up to 511
  V acc[kVectors];
  V window[kVectors];
  for (int j = 0; j < kVectors; j++) acc[j] = hn::Zero(d);
  for (int j = 0; j + 1 < kVectors; j++) window[j] = hn::LoadU(d, scaled + 1 + j * N);
  int k = 0;
  for (; k + kVectors <= kSteps; k += kVectors) {
    firOddSteps(coefficients, scaled, 1 + k * N, acc, window,
                std::make_integer_sequence<int, kVectors>());
  }
  firOddSteps(coefficients, scaled, 1 + k * N, acc, window,
              std::make_integer_sequence<int, kSteps % kVectors>());
  for (int j = 0; j < kVectors; j++) hn::StoreU(acc[j], d, out + j * N);
}
#endif  // !HWY_HAVE_SCALABLE && HWY_TARGET != HWY_SCALAR

#ifndef QELP_FIR_VECTORS
#define QELP_FIR_VECTORS 4
#endif
// Seven accumulators and the window's seven vectors fill AVX2's sixteen
// registers with the coefficient and one product. With two lanes (SSE4,
// SSSE3) the window measured no faster than the plain pass, so those keep it.
#ifndef QELP_FIR_ODD_VECTORS
#define QELP_FIR_ODD_VECTORS 7
#endif

template <int kFirstTap, int kTapStep>
HWY_INLINE void firRunTaps(const double* HWY_RESTRICT coefficients,
                           const double* HWY_RESTRICT scaled, int64_t count,
                           double* HWY_RESTRICT out) {
  const hn::ScalableTag<double> d;
  const int64_t N = static_cast<int64_t>(hn::Lanes(d));
  constexpr int kVectors = QELP_FIR_VECTORS;
  int64_t n = 0;
#if !HWY_HAVE_SCALABLE && HWY_TARGET != HWY_SCALAR
  if constexpr (kFirstTap == 1 && kTapStep == 2 && hn::MaxLanes(d) >= 4) {
    constexpr int kOdd = QELP_FIR_ODD_VECTORS;
    for (; n + kOdd * N <= count; n += kOdd * N) {
      firPassOdd<kOdd>(coefficients, scaled + n, out + n);
    }
  }
#endif
  for (; n + kVectors * N <= count; n += kVectors * N) {
    firPass<kVectors, kFirstTap, kTapStep>(coefficients, scaled + n, out + n);
  }
  for (; n + N <= count; n += N) {
    firPass<1, kFirstTap, kTapStep>(coefficients, scaled + n, out + n);
  }
  for (; n < count; n++) {
    double sum = 0.0;
    for (int i = kFirstTap; i <= 512; i += kTapStep) sum += coefficients[i] * scaled[n + i];
    out[n] = sum;
  }
}

void FirRun(const double* HWY_RESTRICT coefficients, const double* HWY_RESTRICT scaled,
            int64_t count, double* HWY_RESTRICT out, bool allFinite) {
  if (allFinite) {
    firRunTaps<1, 2>(coefficients, scaled, count, out);
  } else {
    firRunTaps<0, 1>(coefficients, scaled, count, out);
  }
}

}  // namespace qelp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(FirRun);

void firRun(const double* coefficients, const double* scaled, int64_t count, double* out,
            bool allFinite) {
  HWY_DYNAMIC_DISPATCH(FirRun)(coefficients, scaled, count, out, allFinite);
}

}  // namespace qelp
#endif  // HWY_ONCE
