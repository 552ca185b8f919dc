// SPDX-License-Identifier: MIT
#include "files/sample_quantize.h"

#include <cmath>

namespace qelp {
namespace {

template <bool kDither>
void quantizeWith(std::span<const float> in, std::span<int32_t> out, int bits,
                  TpdfDither* dither) {
  const double scale = std::ldexp(1.0, bits - 1);
  const double low = -scale;
  const double high = scale - 1.0;
  for (size_t i = 0; i < in.size(); ++i) {
    double y = static_cast<double>(in[i]) * scale;
    if constexpr (kDither) y += dither->next();
    // nearbyint rounds ties to even in the default rounding mode; the range
    // is held before the conversion, which a NaN fails both sides of.
    y = std::nearbyint(y);
    y = y < low ? low : y > high ? high : y;
    out[i] = y == y ? static_cast<int32_t>(y) : 0;
  }
}

}  // namespace

void quantize(std::span<const float> in, std::span<int32_t> out, int bits, TpdfDither* dither) {
  if (dither != nullptr) {
    quantizeWith<true>(in, out, bits, dither);
  } else {
    quantizeWith<false>(in, out, bits, nullptr);
  }
}

}  // namespace qelp
