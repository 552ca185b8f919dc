// SPDX-License-Identifier: MIT
#include "core/rate_rules.h"

#include <cmath>

namespace qelp {

// Tests for a finite rate first, because a NaN would pass both comparisons; the two limits
// themselves are accepted.
std::optional<std::string> rateProblem(double rate) {
  if (!std::isfinite(rate)) return "is not a finite number";
  if (rate < kLowestRate) return "is below 1 Hz";
  if (rate > kHighestRate) return "is above 2147483647 Hz";
  return std::nullopt;
}

}  // namespace qelp
