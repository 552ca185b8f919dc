// SPDX-License-Identifier: MIT
#include "dsp/spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "reference/spline.h"
#include "signals.h"

namespace qelp {
namespace {

using testing::sameBits;

// Knot positions and their values as parallel arrays: y[i] belongs to x[i], so both must keep the
// same length.
struct Knots {
  std::vector<double> x, y;
};

// Strictly increasing, unevenly spaced knots with noisy values.
Knots unevenKnots(int32_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> gap(0.05, 2.0), value(-1.0, 1.0);
  Knots k;
  double at = -3.0;
  for (int32_t i = 0; i < n; i++) {
    k.x.push_back(at);
    k.y.push_back(value(generator));
    // The gap is at least 0.05, which keeps x strictly increasing. It is added after the push, so
    // the first knot is exactly -3.
    at += gap(generator);
  }
  return k;
}

// Sorted points over the whole span, with some exactly on knots and both ends.
std::vector<double> pointsOver(const std::vector<double>& x, int32_t m, uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> at(x.front(), x.back());
  std::uniform_int_distribution<size_t> knot(0, x.size() - 1);
  // Both ends go in by hand because the real distribution is half-open and excludes x.back(). They
  // also mean the result has at least two points, even for m below 2.
  std::vector<double> u = {x.front(), x.back()};
  // Every fifth point copies a knot exactly: with m = 14, j = 5 and j = 10 do. The same knot may
  // be drawn twice, so the sorted points can contain duplicates.
  for (int32_t j = 2; j < m; j++) u.push_back(j % 5 == 0 ? x[knot(generator)] : at(generator));
  std::sort(u.begin(), u.end());
  return u;
}

class SplineAgainstReference : public ::testing::TestWithParam<int32_t> {};

TEST_P(SplineAgainstReference, SlopesAndValuesMatchBitForBit) {
  const int32_t n = GetParam();
  // Seeds derived from n give each size its own data, the same on every run with a given standard
  // library.
  const Knots k = unevenKnots(n, 7u + static_cast<uint32_t>(n));
  const std::vector<double> u = pointsOver(k.x, 3 * n + 2, 11u + static_cast<uint32_t>(n));
  const auto m = static_cast<int32_t>(u.size());

  std::vector<double> slopes(static_cast<size_t>(n)), refSlopes(static_cast<size_t>(n));
  ASSERT_EQ(getYD_gen(k.x, k.y, slopes), DspStatus::ok);
  ASSERT_EQ(reference::getYD_gen(k.x.data(), k.y.data(), refSlopes.data(), n),
            reference::SplineStatus::ok);
  EXPECT_TRUE(sameBits(refSlopes, slopes));

  // ispline_gen takes the knots and values, not the slopes above, so this compares the whole path
  // from knots to points.
  std::vector<double> v(u.size()), refV(u.size());
  ASSERT_EQ(ispline_gen(k.x, k.y, u, v), DspStatus::ok);
  ASSERT_EQ(reference::ispline_gen(k.x.data(), k.y.data(), n, u.data(), refV.data(), m),
            reference::SplineStatus::ok);
  EXPECT_TRUE(sameBits(refV, v));
}

INSTANTIATE_TEST_SUITE_P(KnotCounts, SplineAgainstReference,
                         ::testing::Values(4, 5, 17, 256, 1000, 100001));

// The not-a-knot spline through samples of a cubic is that cubic.
TEST(Spline, ReproducesCubicsOnUnevenKnots) {
  struct Cubic {
    double a, b, c, d;  // a + b·t + c·t² + d·t³
  };
  const Cubic cubics[] = {
      {0.0, 0.0, 0.0, 1.0}, {1.0, -2.0, 0.5, 0.25}, {-3.0, 0.0, 4.0, -1.5}, {0.5, 1.0, 0.0, 0.0}};
  for (const Cubic& p : cubics) {
    for (int32_t n : {4, 9, 60}) {
      // Only the uneven positions are kept; the noisy values are overwritten with samples of the
      // cubic.
      Knots k = unevenKnots(n, 3u + static_cast<uint32_t>(n));
      const auto at = [&](double t) { return p.a + t * (p.b + t * (p.c + t * p.d)); };
      for (size_t i = 0; i < k.x.size(); i++) k.y[i] = at(k.x[i]);
      const std::vector<double> u = pointsOver(k.x, 200, 5u);
      std::vector<double> v(u.size());
      ASSERT_EQ(ispline_gen(k.x, k.y, u, v), DspStatus::ok);
      // The tolerance grows with the largest cubic value at a knot, since rounding error does too;
      // starting at 1 keeps it from falling below 1e-10.
      double scale = 1.0;
      for (double t : k.x) scale = std::max(scale, std::fabs(at(t)));
      for (size_t j = 0; j < u.size(); j++) {
        EXPECT_NEAR(v[j], at(u[j]), 1e-10 * scale) << "n " << n << " t " << u[j];
      }
    }
  }
}

TEST(Spline, PointOnTheLastKnotTakesTheLastInterval) {
  const Knots k = unevenKnots(12, 99u);
  // Both points are knots, so the expected results are the stored values themselves.
  const std::vector<double> u = {k.x[3], k.x.back()};
  std::vector<double> v(2);
  ASSERT_EQ(ispline_gen(k.x, k.y, u, v), DspStatus::ok);
  EXPECT_NEAR(v[1], k.y.back(), 1e-12);
  EXPECT_NEAR(v[0], k.y[3], 1e-12);
}

TEST(Spline, DegenerateSystemsAndPointsOutsideAreReported) {
  // With three knots both not-a-knot conditions fall on the single inner knot, and even spacing
  // leaves the system singular.
  const std::vector<double> even3 = {0.0, 1.0, 2.0}, y3 = {0.0, 1.0, 0.0};
  std::vector<double> slopes(3);
  EXPECT_EQ(getYD_gen(even3, y3, slopes), DspStatus::zeroPivot);

  const std::vector<double> two = {0.0, 1.0};
  std::vector<double> slopes2(2);
  EXPECT_EQ(getYD_gen(two, two, slopes2), DspStatus::tooFewKnots);

  // Eight knots make a solvable spline, so only the point's position, 0.5 beyond either end, can
  // cause the error.
  const Knots k = unevenKnots(8, 1u);
  std::vector<double> v(1);
  const std::vector<double> below = {k.x.front() - 0.5}, above = {k.x.back() + 0.5};
  EXPECT_EQ(ispline_gen(k.x, k.y, below, v), DspStatus::outOfRange);
  EXPECT_EQ(ispline_gen(k.x, k.y, above, v), DspStatus::outOfRange);
}

}  // namespace
}  // namespace qelp
