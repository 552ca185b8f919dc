// SPDX-License-Identifier: MIT
#include "files/load_warnings.h"

#include <algorithm>
#include <cmath>

#include "files/sample_kernels.h"

namespace qelp {

std::string strayBytesWarning(uint64_t bytes) {
  if (bytes == 0) return {};
  if (bytes == 1) return "the last byte of the data is not a whole frame and was ignored";
  return "the last " + std::to_string(bytes) +
         " bytes of the data are not a whole frame and were ignored";
}

std::string nonFiniteWarning(uint64_t samples) {
  if (samples == 0) return {};
  if (samples == 1) return "1 sample was not a finite number and was set to 0";
  return std::to_string(samples) + " samples were not finite numbers and were set to 0";
}

uint64_t zeroNonFinite(std::span<float> samples) {
  // Counting first keeps the common case (every sample finite) to one
  // read-only pass; the zeroing pass is the kernel the raw reader uses.
  const auto count = static_cast<uint64_t>(
      std::count_if(samples.begin(), samples.end(), [](float x) { return !std::isfinite(x); }));
  if (count > 0) swapAndZeroNonFinite(samples, false);
  return count;
}

std::string joinWarnings(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "; " + b;
}

}  // namespace qelp
