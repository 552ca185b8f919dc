// SPDX-License-Identifier: MIT
#pragma once
// The sample rates a run may have. Files store the rate as a whole number of
// hertz in a 32-bit signed field when libsndfile writes them, so that is the
// top; below 1 Hz no time or length computed from the rate means anything.

#include <optional>
#include <string>

namespace qelp {

inline constexpr double kLowestRate = 1.0;
inline constexpr double kHighestRate = 2147483647.0;

// Why `rate` cannot be the run's rate ("is not a finite number", "is below 1
// Hz", "is above 2147483647 Hz"), or nullopt when it can.
std::optional<std::string> rateProblem(double rate);

}  // namespace qelp
