// Compiled once per Highway target (foreach_target.h includes this file again
// for each); the best one is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/hilbert_fir.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include "dsp/hilbert_fir.h"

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

#ifndef QELP_FIR_VECTORS
#define QELP_FIR_VECTORS 4
#endif

template <int kFirstTap, int kTapStep>
HWY_INLINE void firRunTaps(const double* HWY_RESTRICT coefficients,
                           const double* HWY_RESTRICT scaled, int64_t count,
                           double* HWY_RESTRICT out) {
  const hn::ScalableTag<double> d;
  const int64_t N = static_cast<int64_t>(hn::Lanes(d));
  constexpr int kVectors = QELP_FIR_VECTORS;
  int64_t n = 0;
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
