// SPDX-License-Identifier: MIT
#include "dsp/finite_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qelp {
namespace {

// One non-finite sample anywhere is found: at the ends, at the edges of the
// scan's blocks of 16384 and of its threads' pieces (4 M samples), for every
// kind of non-finite value, with one thread and with several.
TEST(FiniteScan, FindsOneNonFiniteSampleAnywhere) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  const int64_t n = (int64_t{1} << 23) + 5;
  std::vector<float> x(static_cast<size_t>(n), 0.5f);
  x[1] = kLargest;  // finite, the largest there is
  x[2] = -kLargest;
  x[3] = std::numeric_limits<float>::denorm_min();
  for (const unsigned threads : {1u, 4u}) {
    EXPECT_TRUE(allFinite(x, threads)) << threads;
    for (const int64_t at : {int64_t{0}, int64_t{16383}, int64_t{16384}, (int64_t{1} << 22) - 1,
                             int64_t{1} << 22, n - 1}) {
      for (const float bad : {INFINITY, -INFINITY, std::nanf(""), -std::nanf("")}) {
        const float kept = x[static_cast<size_t>(at)];
        x[static_cast<size_t>(at)] = bad;
        EXPECT_FALSE(allFinite(x, threads)) << at << " " << bad << " " << threads;
        x[static_cast<size_t>(at)] = kept;
      }
    }
  }
  EXPECT_TRUE(allFinite(std::vector<float>{}));
}

}  // namespace
}  // namespace qelp
