// SPDX-License-Identifier: MIT
#include "reference/modulation.h"

#include <cmath>
#include <cstdlib>

namespace qelp::reference {
namespace {

// k is the distance from the centre tap at 256. Even distances are zero and the sign follows k, so
// the taps are odd about the centre: i = 253 gives k = 3 and about 0.3332, i = 259 the negative of
// that.
double windowRuleEntry(int i) {
  const int k = 256 - i;
  if (k % 2 == 0) return 0.0;
  // The stored design's two centre taps lie one unit in the tenth decimal
  // above the rule's rounding (0.99996536284...); the tables keep the stored
  // values.
  if (k == 1) return 0.9999653629;
  if (k == -1) return -0.9999653629;
  const double value = (0.54 - 0.46 * std::cos(kTwoPi * i / 512.0)) / k;
  return std::round(value * 1e10) / 1e10;
}

std::array<double, 513> makeDoubleTable() {
  std::array<double, 513> table{};
  for (int i = 0; i < 513; i++) table[i] = windowRuleEntry(i);
  return table;
}

std::array<float, 513> makeFloatTable() {
  std::array<float, 513> table{};
  for (int i = 0; i < 513; i++) table[i] = static_cast<float>(windowRuleEntry(i));
  return table;
}

}  // namespace

// Built on the first call and kept for the program's life, so the reference stays valid.
const std::array<double, 513>& hilbert_xcoeffs() {
  static const std::array<double, 513> table = makeDoubleTable();
  return table;
}
const std::array<float, 513>& hilbert_xcoeffs48() {
  static const std::array<float, 513> table = makeFloatTable();
  return table;
}
const std::array<float, 513>& hilbert_xcoeffs88() {
  static const std::array<float, 513> table = makeFloatTable();
  return table;
}
const std::array<float, 513>& hilbert_xcoeffs96() {
  static const std::array<float, 513> table = makeFloatTable();
  return table;
}

// The history holds the oldest sample at 0 and the newest at 512, so the result lags the input by
// 256 samples. The caller owns it and carries it between calls; zeros give a fresh start. R has to
// equal a listed rate exactly to select that rate's table.
double hilbertTransform(double x, HilbertHistory& hilbert_xv, double R, OtherRates otherRates) {
  for (int i = 0; i < 512; i++) hilbert_xv[i] = hilbert_xv[i + 1];
  hilbert_xv[512] = x / HILBERT_GAIN;

  double sum = 0.0;
  if (R == 44100.0) {
    for (int i = 0; i <= 512; i++) sum += hilbert_xcoeffs()[i] * hilbert_xv[i];
  } else if (R == 48000.0) {
    for (int i = 0; i <= 512; i++)
      sum += static_cast<double>(hilbert_xcoeffs48()[i]) * hilbert_xv[i];
  } else if (R == 88200.0) {
    for (int i = 0; i <= 512; i++)
      sum += static_cast<double>(hilbert_xcoeffs88()[i]) * hilbert_xv[i];
  } else if (R == 96000.0) {
    for (int i = 0; i <= 512; i++)
      sum += static_cast<double>(hilbert_xcoeffs96()[i]) * hilbert_xv[i];
  } else if (otherRates == OtherRates::doubleTable) {
    for (int i = 0; i <= 512; i++) sum += hilbert_xcoeffs()[i] * hilbert_xv[i];
  }
  // With noTable the sum is still 0 at other rates, which leaves ssbmBuffer the delayed signal
  // times cos(theta), both sidebands at once.
  return sum;
}

void amBuffer(std::vector<float>& fBuffer, double R, float carrier, float index) {
  const int64_t N = static_cast<int64_t>(fBuffer.size());
  const float m = index;
  const float omega = static_cast<float>(static_cast<double>(carrier) * kTwoPi / R);
  for (int64_t n = 0; n < N; n++) {
    // The phase is taken from n, not from a running sum, so additions pile up no rounding. At most
    // one turn comes off; sinf takes the rest.
    float p = static_cast<float>(n) * omega;
    if (static_cast<double>(p) > kTwoPi) p = static_cast<float>(static_cast<double>(p) - kTwoPi);
    const float s = sinf(p);
    const float x = fBuffer[n];
    const double dry = (1.0 - static_cast<double>(m)) * static_cast<double>(x);
    const float wet = m * x * s;
    fBuffer[n] = static_cast<float>(dry + static_cast<double>(wet));
  }
}

void ssbmBuffer(std::vector<float>& fBuffer, double R, HilbertHistory& hilbert_xv, bool upper,
                float carrier, float index, OtherRates otherRates) {
  const int64_t N = static_cast<int64_t>(fBuffer.size());
  float m = index;
  if (m > 1.0f) m = 1.0f;

  double* d = static_cast<double*>(std::calloc(static_cast<size_t>(N > 0 ? N : 1), sizeof(double)));
  double* delay = static_cast<double*>(std::calloc(257, sizeof(double)));
  for (int64_t n = 0; n < N; n++) d[n] = static_cast<double>(fBuffer[n]);

  double theta = 0.0;
  for (int64_t n = 0; n < N; n++) {
    theta += (kTwoPi * static_cast<double>(carrier)) / R;
    // After the shift delay[0] is the input of 256 samples ago, in step with the centre tap of the
    // Hilbert filter.
    for (int i = 0; i < 256; i++) delay[i] = delay[i + 1];
    delay[256] = d[n];
    const double h = hilbertTransform(d[n], hilbert_xv, R, otherRates);
    // For an input cos(a) the transform gives about sin(a), so this branch yields cos(a + theta),
    // the sum frequency, and the other cos(a - theta), the difference.
    if (upper) {
      d[n] = delay[0] * std::cos(theta) - h * std::sin(theta);
    } else {
      d[n] = delay[0] * std::cos(theta) + h * std::sin(theta);
    }
    // One subtraction is enough while carrier is below R, as theta then grows by less than a turn
    // per sample.
    if (theta >= kTwoPi) theta -= kTwoPi;
  }

  // Starting at 1 means the signal is only scaled down: a peak of 1.25 is divided out, one of 0.5
  // stays.
  double P = 1.0;
  for (int64_t n = 0; n < N; n++) {
    if (std::fabs(d[n]) > P) P = std::fabs(d[n]);
  }
  if (P > 1.0) {
    for (int64_t n = 0; n < N; n++) d[n] = d[n] / P;
  }

  for (int64_t n = 0; n < N; n++) {
    const double dry = (1.0 - static_cast<double>(m)) * static_cast<double>(fBuffer[n]);
    const float wet = m * static_cast<float>(d[n]);
    fBuffer[n] = static_cast<float>(dry + static_cast<double>(wet));
  }
  std::free(d);
  std::free(delay);
}

}  // namespace qelp::reference
