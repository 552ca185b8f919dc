// SPDX-License-Identifier: MIT
#include "reference/spline.h"

#include <cstdlib>

namespace qelp::reference {
namespace {

// Fits a cubic spline through equally spaced samples and reads it at a new spacing. resampleBuffer
// lays out the knots and the wanted points in seconds; ispline_gen gets the slope at each knot
// from getYD_gen, which sets up a tridiagonal system for tridiag_gen, and then evaluates one cubic
// per segment. A failure travels back up as a SplineStatus, with each level freeing its own arrays
// first. A count of zero or less still allocates one double.
double* zeroDoubles(int64_t count) {
  return static_cast<double*>(
      std::calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(double)));
}

}  // namespace

// Forward elimination, then back substitution, with r holding the right-hand side on entry and the
// solution on return. a[0] and c[n - 1] are never read; on zeroPivot r is left partly overwritten.
SplineStatus tridiag_gen(const double* a, const double* b, const double* c, double* r, int32_t n) {
  double* g = zeroDoubles(n);
  double beta = b[0];
  r[0] = r[0] / beta;
  for (int32_t j = 1; j < n; j++) {
    g[j] = c[j - 1] / beta;
    beta = b[j] - a[j] * g[j];
    if (beta == 0.0) {
      std::free(g);
      return SplineStatus::zeroPivot;
    }
    r[j] = (r[j] - a[j] * r[j - 1]) / beta;
  }
  for (int32_t j = n - 2; j >= 0; j--) {
    r[j] = r[j] - g[j + 1] * r[j + 1];
  }
  std::free(g);
  return SplineStatus::ok;
}

SplineStatus getYD_gen(const double* x, const double* y, double* yd, int32_t n) {
  double* a = zeroDoubles(n);
  double* b = zeroDoubles(n);
  double* c = zeroDoubles(n);

  {
    const double h0 = x[1] - x[0];
    const double h1 = x[2] - x[1];
    const double d0 = (y[1] - y[0]) / h0;
    const double d1 = (y[2] - y[1]) / h1;
    // The end rows involve only two slopes, which keeps the matrix tridiagonal. On the line y = x
    // with unit steps this row reads 2 * s0 + 4 * s1 = 6, which slopes of 1 satisfy.
    b[0] = h1 * (h0 + h1);
    c[0] = (h0 + h1) * (h0 + h1);
    yd[0] = d0 * (3.0 * h0 * h1 + 2.0 * h1 * h1) + d1 * h0 * h0;
  }
  for (int32_t i = 1; i <= n - 2; i++) {
    const double hPrev = x[i] - x[i - 1];
    const double h = x[i + 1] - x[i];
    const double dPrev = (y[i] - y[i - 1]) / hPrev;
    const double d = (y[i + 1] - y[i]) / h;
    a[i] = h;
    b[i] = 2.0 * (hPrev + h);
    c[i] = hPrev;
    yd[i] = 3.0 * (dPrev * h + d * hPrev);
  }
  {
    const double hn3 = x[n - 2] - x[n - 3];
    const double hn2 = x[n - 1] - x[n - 2];
    const double dn3 = (y[n - 2] - y[n - 3]) / hn3;
    const double dn2 = (y[n - 1] - y[n - 2]) / hn2;
    a[n - 1] = (hn3 + hn2) * (hn3 + hn2);
    b[n - 1] = hn3 * (hn3 + hn2);
    yd[n - 1] = dn3 * hn2 * hn2 + dn2 * (3.0 * hn3 * hn2 + 2.0 * hn3 * hn3);
  }

  const SplineStatus status = tridiag_gen(a, b, c, yd, n);
  std::free(a);
  std::free(b);
  std::free(c);
  return status;
}

SplineStatus ispline_gen(const double* x, const double* y, int32_t n, const double* u, double* v,
                         int32_t m) {
  double* slope = zeroDoubles(n);
  SplineStatus status = getYD_gen(x, y, slope, n);
  if (status != SplineStatus::ok) {
    std::free(slope);
    return status;
  }
  // Only the first and last points are checked, so u must ascend and m must be at least 1.
  if (x[0] > u[0] || u[m - 1] > x[n - 1]) {
    std::free(slope);
    return SplineStatus::outOfRange;
  }

  // Starting below u[0] makes the first point load a segment's coefficients.
  double right = u[0] - 1.0;
  int32_t i = 0;
  double left = 0.0, c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;
  for (int32_t j = 0; j < m; j++) {
    const double t = u[j];
    if (t > right) {
      while (i < n && t > x[i]) i++;
      if (x[i] > t) i--;
      // A point on the last knot has no segment to its right, so it uses the one before.
      if (i == n - 1) i = n - 2;
      left = x[i];
      right = x[i + 1];
      const double w = 1.0 / (x[i + 1] - x[i]);
      const double delta = (y[i + 1] - y[i]) * w;
      c0 = y[i];
      c1 = slope[i];
      c2 = w * (3.0 * delta - 2.0 * slope[i] - slope[i + 1]);
      c3 = w * w * (-2.0 * delta + slope[i] + slope[i + 1]);
    }
    const double d = t - left;
    v[j] = ((c3 * d + c2) * d + c1) * d + c0;
  }
  std::free(slope);
  return SplineStatus::ok;
}

SplineStatus resampleBuffer(std::vector<float>& fBuffer, double R, float r) {
  const int64_t N = static_cast<int64_t>(fBuffer.size());
  if (N == 0) return SplineStatus::ok;
  const int32_t n = static_cast<int32_t>(N);
  // Five samples at r = 2 give 8 points, the last at 3.5 input steps, short of the final knot at
  // 4.
  const int32_t m = static_cast<int32_t>(static_cast<float>(N - 1) * r);

  double* x = zeroDoubles(n);
  double* y = zeroDoubles(n);
  double* u = zeroDoubles(m);
  double* v = zeroDoubles(m);
  for (int32_t i = 0; i < n; i++) {
    x[i] = i / R;
    y[i] = static_cast<double>(fBuffer[i]);
  }
  const double Rr = R * static_cast<double>(r);
  for (int32_t j = 0; j < m; j++) {
    u[j] = j / Rr;
  }

  const SplineStatus status = ispline_gen(x, y, n, u, v, m);
  // On failure fBuffer keeps its old samples and length.
  if (status == SplineStatus::ok) {
    fBuffer.resize(static_cast<size_t>(m));
    for (int32_t j = 0; j < m; j++) {
      fBuffer[j] = static_cast<float>(v[j]);
    }
  }
  std::free(x);
  std::free(y);
  std::free(u);
  std::free(v);
  return status;
}

}  // namespace qelp::reference
