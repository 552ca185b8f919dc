// SPDX-License-Identifier: MIT
// Compiled once per instruction set (see dsp/spline_blocks.h); dispatched at
// run time. Every vector loop has a scalar tail with the same expressions.
// Multiplies and adds stay separate (no MulAdd): the reference rounds each.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further instruction set, so the
// definition must come before that include and the path must resolve from the include directories.
#define HWY_TARGET_INCLUDE "dsp/spline_blocks.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "dsp/spline_blocks.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled with the current target's instructions
// enabled; vector functions have to stay between the two.
HWY_BEFORE_NAMESPACE();
namespace qelp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Knot positions, interval widths and divided differences are each computed
// once per element in a small block and then read from it, instead of again
// for every row that uses them.
constexpr int64_t kSub = 256;

// Works in sub-blocks of at most kSub rows, each in three passes: knot positions, then widths and
// divided differences, then the rows. With first = 1 and count = 300 the sub-blocks start at rows
// 1 and 257 and hold 256 and 44 rows. It reads y from first − 1 to first + count inclusive.
void SplineRowsBlock(const float* y, double R, int64_t first, int64_t count, double* g,
                     double* rhs) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const int64_t N = static_cast<int64_t>(hn::Lanes(d));
  const auto vR = hn::Set(d, R);
  const auto three = hn::Set(d, 3.0);
  double xs[kSub + 2];
  double hs[kSub + 1];
  double ds[kSub + 1];
  for (int64_t a = first; a < first + count; a += kSub) {
    const int64_t c = first + count - a < kSub ? first + count - a : kSub;
    const int64_t base = a - 1;  // xs[k] = x(base + k), k <= c + 1
    int64_t k = 0;
    // c rows touch c + 1 intervals and so c + 2 knots, which is why xs is one longer than hs and
    // ds. The vector loop runs only while a full vector fits, so it does not store past the end.
    for (; k + N <= c + 2; k += N) {
      hn::StoreU(hn::Div(hn::Iota(d, static_cast<double>(base + k)), vR), d, xs + k);
    }
    for (; k < c + 2; k++) xs[k] = static_cast<double>(base + k) / R;
    // hs[k] = h(base + k), ds[k] = d(base + k), k <= c
    k = 0;
    for (; k + N <= c + 1; k += N) {
      const auto h = hn::Sub(hn::LoadU(d, xs + k + 1), hn::LoadU(d, xs + k));
      // The floats are widened before the subtraction, so the difference is taken in double as in
      // the scalar tail.
      const auto y0 = hn::PromoteTo(d, hn::LoadU(df, y + base + k));
      const auto y1 = hn::PromoteTo(d, hn::LoadU(df, y + base + k + 1));
      hn::StoreU(h, d, hs + k);
      hn::StoreU(hn::Div(hn::Sub(y1, y0), h), d, ds + k);
    }
    for (; k < c + 1; k++) {
      hs[k] = xs[k + 1] - xs[k];
      ds[k] = (static_cast<double>(y[base + k + 1]) - static_cast<double>(y[base + k])) / hs[k];
    }
    // Row a + k: 3·(d(i−1)·h(i) + d(i)·h(i−1)).
    double* gOut = g + (a - first);
    double* rOut = rhs + (a - first);
    k = 0;
    for (; k + N <= c; k += N) {
      // Entry k belongs to the interval before row a + k and entry k + 1 to the one after it,
      // because base is a − 1.
      const auto hPrev = hn::LoadU(d, hs + k);
      const auto h = hn::LoadU(d, hs + k + 1);
      const auto dPrev = hn::LoadU(d, ds + k);
      const auto dNext = hn::LoadU(d, ds + k + 1);
      hn::StoreU(h, d, gOut + k);
      hn::StoreU(hn::Mul(three, hn::Add(hn::Mul(dPrev, h), hn::Mul(dNext, hPrev))), d, rOut + k);
    }
    for (; k < c; k++) {
      gOut[k] = hs[k + 1];
      rOut[k] = 3.0 * (ds[k] * hs[k + 1] + ds[k + 1] * hs[k]);
    }
  }
}

// y and slope are indexed by the absolute interval number, while the outputs start at 0; left
// needs room for count + 1 values, c0 to c3 for count. With R = 1, y = {0, 1} and both slopes 1, w
// = delta = 1, so c2 = 3 − 2 − 1 = 0 and c3 = −2 + 1 + 1 = 0: a straight line.
void CubicBlock(const float* y, const double* slope, double R, int64_t first, int64_t count,
                double* left, double* c0, double* c1, double* c2, double* c3) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const int64_t N = static_cast<int64_t>(hn::Lanes(d));
  const auto vR = hn::Set(d, R);
  int64_t k = 0;
  for (; k + N <= count + 1; k += N) {
    hn::StoreU(hn::Div(hn::Iota(d, static_cast<double>(first + k)), vR), d, left + k);
  }
  for (; k < count + 1; k++) left[k] = static_cast<double>(first + k) / R;

  const auto one = hn::Set(d, 1.0);
  const auto three = hn::Set(d, 3.0);
  const auto two = hn::Set(d, 2.0);
  const auto minusTwo = hn::Set(d, -2.0);
  k = 0;
  for (; k + N <= count; k += N) {
    const int64_t i = first + k;
    const auto xl = hn::LoadU(d, left + k);
    const auto xr = hn::LoadU(d, left + k + 1);
    const auto yl = hn::PromoteTo(d, hn::LoadU(df, y + i));
    const auto yr = hn::PromoteTo(d, hn::LoadU(df, y + i + 1));
    const auto sl = hn::LoadU(d, slope + i);
    const auto sr = hn::LoadU(d, slope + i + 1);
    // The reciprocal width is rounded once and then multiplied in, as hermiteCubic does; dividing
    // by the width instead could change the last bits.
    const auto w = hn::Div(one, hn::Sub(xr, xl));
    const auto delta = hn::Mul(hn::Sub(yr, yl), w);
    hn::StoreU(yl, d, c0 + k);
    hn::StoreU(sl, d, c1 + k);
    // The nesting repeats the left-to-right order of the scalar expression; regrouping the terms
    // would round differently.
    hn::StoreU(hn::Mul(w, hn::Sub(hn::Sub(hn::Mul(three, delta), hn::Mul(two, sl)), sr)), d,
               c2 + k);
    hn::StoreU(hn::Mul(hn::Mul(w, w), hn::Add(hn::Add(hn::Mul(minusTwo, delta), sl), sr)), d,
               c3 + k);
  }
  for (; k < count; k++) {
    const int64_t i = first + k;
    const double yl = static_cast<double>(y[i]);
    const double yr = static_cast<double>(y[i + 1]);
    const double w = 1.0 / (left[k + 1] - left[k]);
    const double delta = (yr - yl) * w;
    c0[k] = yl;
    c1[k] = slope[i];
    c2[k] = w * (3.0 * delta - 2.0 * slope[i] - slope[i + 1]);
    c3[k] = w * w * (-2.0 * delta + slope[i] + slope[i + 1]);
  }
}

void PointsBlock(int64_t j0, int64_t count, double Rr, double* t) {
  const hn::ScalableTag<double> d;
  const int64_t N = static_cast<int64_t>(hn::Lanes(d));
  const auto vRr = hn::Set(d, Rr);
  int64_t q = 0;
  for (; q + N <= count; q += N) {
    // Iota adds the lane number in double while the tail adds in integers; the two agree because
    // these whole numbers are exact below 2^53.
    hn::StoreU(hn::Div(hn::Iota(d, static_cast<double>(j0 + q)), vRr), d, t + q);
  }
  for (; q < count; q++) t[q] = static_cast<double>(j0 + q) / Rr;
}

}  // namespace HWY_NAMESPACE
}  // namespace qelp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

// Each export builds a table with one function pointer per compiled target; HWY_ONCE keeps the
// tables and the wrappers below from being defined again on every pass.
HWY_EXPORT(SplineRowsBlock);
HWY_EXPORT(CubicBlock);
HWY_EXPORT(PointsBlock);

void splineRowsBlock(const float* y, double R, int64_t first, int64_t count, double* g,
                     double* rhs) {
  HWY_DYNAMIC_DISPATCH(SplineRowsBlock)(y, R, first, count, g, rhs);
}

void cubicBlock(const float* y, const double* slope, double R, int64_t first, int64_t count,
                double* left, double* c0, double* c1, double* c2, double* c3) {
  HWY_DYNAMIC_DISPATCH(CubicBlock)(y, slope, R, first, count, left, c0, c1, c2, c3);
}

void pointsBlock(int64_t j0, int64_t count, double Rr, double* t) {
  HWY_DYNAMIC_DISPATCH(PointsBlock)(j0, count, Rr, t);
}

}  // namespace qelp
#endif  // HWY_ONCE
