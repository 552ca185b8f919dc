#include "files/container_rate.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qelp {

double extendedToDouble(const unsigned char (&bytes)[10]) {
  const bool negative = (bytes[0] & 0x80) != 0;
  const int exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | bytes[i];
  double magnitude;
  if (exponent == 0x7fff) {
    magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
  } else {
    // The mantissa carries its integer bit explicitly: value = m * 2^(e - 16383 - 63).
    magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace qelp
