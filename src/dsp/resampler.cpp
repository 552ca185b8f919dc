// SPDX-License-Identifier: MIT
#include "dsp/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/huge_pages.h"
#include "core/malloc_storage.h"
#include "core/parallel.h"
#include "dsp/spline_blocks.h"
#include "dsp/spline_rows.h"

namespace qelp {
namespace {

constexpr int64_t kSinglePrecisionLimit = 16777216;  // 2^24
// Beyond this many output samples no machine has the memory; it also keeps
// every index and product far inside 64 bits.
constexpr long double kLongestOutput = 1099511627776.0L;  // 2^40

using Doubles = MallocArray<double>;

// Samples per piece of a pass between two looks at the cancel flag.
constexpr int64_t kSolveStride = int64_t{1} << 18;

// Knot positions and spline values computed where they are needed instead of
// being stored: x(i) is bit for bit the i / R an array would hold.
struct UniformKnots {
  std::span<const float> y;
  double R;
  int64_t n;

  double x(int64_t i) const { return static_cast<double>(i) / R; }
  double h(int64_t i) const { return x(i + 1) - x(i); }
  double value(int64_t i) const { return static_cast<double>(y[static_cast<size_t>(i)]); }
  double d(int64_t i) const { return (value(i + 1) - value(i)) / h(i); }

  // The largest i with x(i) <= t, for x(0) <= t <= x(n − 1).
  int64_t knotAtOrBelow(double t) const {
    int64_t p = static_cast<int64_t>(t * R);
    if (p > n - 1) p = n - 1;
    if (p < 0) p = 0;
    while (p > 0 && x(p) > t) p--;
    while (p + 1 < n && x(p + 1) <= t) p++;
    return p;
  }
};

double rhsOfRow(const UniformKnots& k, int64_t i) {
  const int64_t n = k.n;
  if (i == 0) return firstSplineRow(k.h(0), k.h(1), k.d(0), k.d(1)).rhs;
  if (i == n - 1) return lastSplineRow(k.h(n - 3), k.h(n - 2), k.d(n - 3), k.d(n - 2)).rhs;
  return interiorSplineRow(k.h(i - 1), k.h(i), k.d(i - 1), k.d(i)).rhs;
}

// Elimination and back substitution of the slope system, sequential as the
// recurrence is. On entry g[i] holds the interval width h(i) and slope[i] the
// right-hand side of row i; on return slope holds the knot slopes and g the
// elimination factors.
DspStatus solveSlopes(int64_t n, double* g, double* slope, const WorkControl& control) {
  // The previous row's result is carried in a register: read back from
  // memory it would add a store-to-load delay to every step of the recurrence.
  const SplineRow first = firstSplineRow(g[0], g[1], 0.0, 0.0);
  double beta = first.b;
  double prev = slope[0] / beta;
  slope[0] = prev;
  double cPrev = first.c;
  double hPrevPrev = 0.0;
  double hPrev = g[0];
  // The recurrence runs in strides, the same steps in the same order, so that
  // a cancel is seen between them.
  for (int64_t j0 = 1; j0 < n - 1; j0 += kSolveStride) {
    if (control.cancelled()) return DspStatus::cancelled;
    const int64_t jEnd = std::min(n - 1, j0 + kSolveStride);
    for (int64_t j = j0; j < jEnd; j++) {
      const double h = g[j];
      const SplineRow row = interiorSplineRow(hPrev, h, 0.0, 0.0);
      const double gj = cPrev / beta;
      beta = row.b - row.a * gj;
      if (beta == 0.0) return DspStatus::zeroPivot;
      prev = (slope[j] - row.a * prev) / beta;
      slope[j] = prev;
      g[j] = gj;
      cPrev = row.c;
      hPrevPrev = hPrev;
      hPrev = h;
    }
    control.advance(jEnd - j0);
  }
  {
    const SplineRow row = lastSplineRow(hPrevPrev, hPrev, 0.0, 0.0);
    const double gj = cPrev / beta;
    beta = row.b - row.a * gj;
    if (beta == 0.0) return DspStatus::zeroPivot;
    prev = (slope[n - 1] - row.a * prev) / beta;
    slope[n - 1] = prev;
    g[n - 1] = gj;
  }
  double next = prev;
  for (int64_t j = n - 2; j >= 0; j--) {
    next = slope[j] - g[j + 1] * next;
    slope[j] = next;
  }
  if (control.cancelled()) return DspStatus::cancelled;
  return DspStatus::ok;
}

// Output points j / (R·r) that fall exactly on a knot may belong to the
// interval ending there or to the one starting there, depending on the points
// before them. Any other point belongs to the interval around it whatever came
// before, so a chunk of output may start there without knowing its
// predecessors. Returns the first such j in [from, to), or -1.
int64_t independentStart(const UniformKnots& k, double Rr, int64_t from, int64_t to) {
  constexpr int64_t kScanLimit = 64;
  for (int64_t j = from; j < to && j < from + kScanLimit; j++) {
    const double t = static_cast<double>(j) / Rr;
    if (k.x(k.knotAtOrBelow(t)) != t) return j;
  }
  return -1;
}

// The interval the evaluation is in and its cubic; i < 0 before the first
// point, with a right end below every point so that the first point searches.
struct EvalState {
  int64_t i = -1;
  double right = -1.0;
  HermiteCubic cubic{};
};

// Points in a block that spans more intervals than this take their cubics one
// by one (the factor is small, most intervals hold no point); otherwise the
// cubics of the whole span are computed together, vectorised.
constexpr int64_t kMaxSpan = 320;
constexpr int64_t kMaxBlock = 256;

// Points t[0..count) one by one, each new interval's cubic computed on the way.
void evaluateSparse(const UniformKnots& k, const double* slope, const double* t, int64_t count,
                    EvalState& s, float* out) {
  constexpr int64_t kNearKnots = 8;  // step forward this far; beyond, jump
  const int64_t n = k.n;
  const double near = static_cast<double>(kNearKnots) / k.R;
  for (int64_t q = 0; q < count; q++) {
    const double tq = t[q];
    if (tq > s.right) {
      // The search forward from the current interval ends at the largest
      // knot at or below tq: stepped to when near, jumped to when far.
      int64_t p;
      double xp, xNext;
      if (s.i < 0 || tq > s.right + near) {
        p = k.knotAtOrBelow(tq);
        xp = k.x(p);
        xNext = p + 1 < n ? k.x(p + 1) : 0.0;
      } else {
        p = s.i + 1;
        xp = s.right;
        xNext = p + 1 < n ? k.x(p + 1) : 0.0;
        while (p + 1 < n && xNext <= tq) {
          p++;
          xp = xNext;
          xNext = p + 1 < n ? k.x(p + 1) : 0.0;
        }
      }
      double xl = xp, xr = xNext;
      if (p == n - 1) {  // tq is the last knot: the last interval
        p = n - 2;
        xl = k.x(p);
        xr = xp;
      }
      s.i = p;
      s.right = xr;
      s.cubic = hermiteCubic(xl, xr, k.value(p), k.value(p + 1), slope[p], slope[p + 1]);
    }
    out[q] = static_cast<float>(s.cubic.at(tq));
  }
}

// Points t[0..count) in intervals first .. first + span − 1, whose cubics are
// computed first; the search rule is evaluateSparse's.
void evaluateDense(const UniformKnots& k, const double* slope, const double* t, int64_t count,
                   int64_t first, int64_t span, EvalState& s, float* out) {
  double left[kMaxSpan + 1], c0[kMaxSpan], c1[kMaxSpan], c2[kMaxSpan], c3[kMaxSpan];
  cubicBlock(k.y.data(), slope, k.R, first, span, left, c0, c1, c2, c3);
  int64_t p = 0;
  double l = left[0], right = left[1];
  double a0 = c0[0], a1 = c1[0], a2 = c2[0], a3 = c3[0];
  for (int64_t q = 0; q < count; q++) {
    const double tq = t[q];
    if (tq > right) {
      p++;
      while (p + 1 < span && left[p + 1] <= tq) p++;
      l = left[p];
      right = left[p + 1];
      a0 = c0[p];
      a1 = c1[p];
      a2 = c2[p];
      a3 = c3[p];
    }
    const double dq = tq - l;
    out[q] = static_cast<float>(((a3 * dq + a2) * dq + a1) * dq + a0);
  }
  s.i = first + p;
  s.right = right;
  s.cubic = HermiteCubic{l, a0, a1, a2, a3};
}

// Evaluates output points [ja, jb); ja is 0 or an independent start.
void evaluate(const UniformKnots& k, const double* slope, double Rr, int64_t ja, int64_t jb,
              float* out, PassMeter& meter) {
  const int64_t n = k.n;
  // About as many points per block as fit kMaxSpan intervals.
  const double perSpan = static_cast<double>(kMaxSpan - 8) * (Rr / k.R);
  const int64_t block = std::clamp(static_cast<int64_t>(perSpan), int64_t{32}, kMaxBlock);
  double t[kMaxBlock];
  EvalState s;
  for (int64_t j0 = ja; j0 < jb; j0 += block) {
    const int64_t count = std::min(block, jb - j0);
    if (meter.step(count)) return;
    pointsBlock(j0, count, Rr, t);
    // The interval of the first point: the current one unless it searches.
    const int64_t first =
        s.i >= 0 && t[0] <= s.right ? s.i : std::min(k.knotAtOrBelow(t[0]), n - 2);
    const int64_t last = std::min(k.knotAtOrBelow(t[count - 1]), n - 2);
    if (last - first + 1 <= kMaxSpan) {
      evaluateDense(k, slope, t, count, first, last - first + 1, s, out + j0);
    } else {
      evaluateSparse(k, slope, t, count, s, out + j0);
    }
  }
}

}  // namespace

ResampleLimit checkResampleLimits(int64_t n, float r) {
  if (n == 0) return ResampleLimit::empty;
  if (n < 4) return ResampleLimit::tooFewSamples;
  if (!std::isfinite(r) || !(r > 0.0f)) return ResampleLimit::badFactor;
  const long double product = static_cast<long double>(n - 1) * static_cast<long double>(r);
  if (product >= kLongestOutput) return ResampleLimit::tooLong;
  if (resampledLength(n, r) < 1) return ResampleLimit::tooShort;
  return ResampleLimit::ok;
}

int64_t resampledLength(int64_t n, float r) {
  const float singleProduct = static_cast<float>(n - 1) * r;
  if (n - 1 < kSinglePrecisionLimit && singleProduct < static_cast<float>(kSinglePrecisionLimit)) {
    return static_cast<int64_t>(static_cast<int32_t>(singleProduct));
  }
  // (n − 1)·r exactly: a 64-bit mantissa holds n − 1 times a 24-bit factor.
  const long double product = static_cast<long double>(n - 1) * static_cast<long double>(r);
  return static_cast<int64_t>(product);
}

DspStatus resampleKernel(std::span<const float> in, double R, float r, std::span<float> out,
                         unsigned threads, const WorkControl& control) {
  const int64_t n = static_cast<int64_t>(in.size());
  const int64_t m = static_cast<int64_t>(out.size());
  if (n < 4) return DspStatus::tooFewKnots;
  if (m == 0) return DspStatus::ok;
  const UniformKnots knots{in, R, n};
  const double Rr = R * static_cast<double>(r);
  if (static_cast<double>(m - 1) / Rr > knots.x(n - 1)) return DspStatus::outOfRange;

  Doubles g(static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double))));
  Doubles slope(static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double))));
  if (!g || !slope) return DspStatus::outOfMemory;
  adviseHugePages(g.get(), static_cast<size_t>(n) * sizeof(double));
  adviseHugePages(slope.get(), static_cast<size_t>(n) * sizeof(double));

  // Progress: the rows, the solve, the evaluation.
  control.start(2 * n + m);
  constexpr int64_t kMinChunk = 1 << 16;
  parallelChunks(0, n, kMinChunk, threads, [&](int, int64_t begin, int64_t end) {
    double* gp = g.get();
    double* sp = slope.get();
    const int64_t interiorBegin = begin > 1 ? begin : 1;
    const int64_t interiorEnd = end < n - 1 ? end : n - 1;
    // Each row depends on the samples alone, so pieces of any size give the
    // same rows.
    PassMeter meter(control);
    for (int64_t i0 = interiorBegin; i0 < interiorEnd; i0 += kSolveStride) {
      const int64_t count = std::min(kSolveStride, interiorEnd - i0);
      if (meter.step(count)) return;
      splineRowsBlock(in.data(), R, i0, count, gp + i0, sp + i0);
    }
    if (begin == 0) {
      gp[0] = knots.h(0);
      sp[0] = rhsOfRow(knots, 0);
    }
    if (end == n) sp[n - 1] = rhsOfRow(knots, n - 1);
  });

  if (control.cancelled()) return DspStatus::cancelled;
  const DspStatus solved = solveSlopes(n, g.get(), slope.get(), control);
  if (solved != DspStatus::ok) return solved;
  g.reset();

  const int chunks = chunkCount(0, m, kMinChunk, threads);
  std::vector<int64_t> starts(static_cast<size_t>(chunks) + 1);
  starts[0] = 0;
  for (int c = 1; c < chunks; c++) {
    const int64_t nominal = chunkBoundary(0, m, chunks, c);
    const int64_t found = independentStart(knots, Rr, nominal, chunkBoundary(0, m, chunks, c + 1));
    // Without an independent start nearby, the chunk before simply goes on.
    starts[c] = found >= 0 ? found : starts[c - 1];
  }
  starts[chunks] = m;
  parallelChunks(0, chunks, 1, static_cast<unsigned>(chunks), [&](int, int64_t c0, int64_t c1) {
    PassMeter meter(control);
    for (int64_t c = c0; c < c1; c++) {
      evaluate(knots, slope.get(), Rr, starts[c], starts[c + 1], out.data(), meter);
    }
  });
  if (control.cancelled()) return DspStatus::cancelled;
  control.finish();
  return DspStatus::ok;
}

}  // namespace qelp
