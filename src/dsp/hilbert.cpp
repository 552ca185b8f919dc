// SPDX-License-Identifier: MIT
#include "dsp/hilbert.h"

#include <cmath>
#include <cstring>

#include "dsp/dsp_status.h"
#include "dsp/hilbert_fir.h"

namespace qelp {
namespace {

// Entry i, k = 256 − i: 0 for even k, else the Hamming window over k, to ten
// decimals (round in double: K / 1e10 is the double nearest the decimal).
double designEntry(int i) {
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

std::array<double, 513> doubleTable() {
  std::array<double, 513> table{};
  for (int i = 0; i < 513; i++) table[i] = designEntry(i);
  return table;
}

std::array<float, 513> floatTable() {
  std::array<float, 513> table{};
  for (int i = 0; i < 513; i++) table[i] = static_cast<float>(designEntry(i));
  return table;
}

std::array<double, 513> widened(const std::array<float, 513>& table) {
  std::array<double, 513> wide{};
  for (int i = 0; i < 513; i++) wide[i] = static_cast<double>(table[i]);
  return wide;
}

}  // namespace

const std::array<double, 513> hilbert_xcoeffs = doubleTable();
const std::array<float, 513> hilbert_xcoeffs48 = floatTable();
const std::array<float, 513> hilbert_xcoeffs88 = floatTable();
const std::array<float, 513> hilbert_xcoeffs96 = floatTable();

const std::array<double, 513>& hilbertCoefficients(double R) {
  static const std::array<double, 513> wide48 = widened(hilbert_xcoeffs48);
  static const std::array<double, 513> wide88 = widened(hilbert_xcoeffs88);
  static const std::array<double, 513> wide96 = widened(hilbert_xcoeffs96);
  if (R == 48000.0) return wide48;
  if (R == 88200.0) return wide88;
  if (R == 96000.0) return wide96;
  return hilbert_xcoeffs;
}

double hilbertTransform(double x, HilbertHistory& hilbert_xv, double R) {
  std::memmove(hilbert_xv.data(), hilbert_xv.data() + 1, 512 * sizeof(double));
  hilbert_xv[512] = x / HILBERT_GAIN;
  const std::array<double, 513>& coefficients = hilbertCoefficients(R);
  double sum = 0.0;
  for (int i = 0; i <= 512; i++) sum += coefficients[i] * hilbert_xv[i];
  return sum;
}

void hilbertBlock(const std::array<double, 513>& coefficients, const double* scaled, int64_t count,
                  double* out, bool allFinite) {
  firRun(coefficients.data(), scaled, count, out, allFinite);
}

}  // namespace qelp
