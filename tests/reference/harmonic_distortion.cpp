// SPDX-License-Identifier: MIT
#include "reference/harmonic_distortion.h"

#include <cmath>
#include <cstdlib>

namespace qelp::reference {

// Maps cos(t) to cos(2t), so a full-scale sine comes out at twice its frequency. Silence maps to
// -1, an offset the DC blocker then has to remove.
double h2(double x) {
  return ((2 * x) * x) - 1;
}

double dcFilter(double x, double* xPrev, double* yPrev, double a) {
  const double y = (x - *xPrev) + a * (*yPrev);
  *xPrev = x;
  *yPrev = y;
  return y;
}

// The double difference of the input cancels a constant, and G = 4 / (1 + c1 - c2) brings the gain
// at half the sample rate to 1. The history starts at zero on each call, and in may equal out
// because in[i] is read before out[i] is written.
void two_pole_iir(const float* in, float* out, int64_t count, uint8_t design) {
  float xv[3] = {0.0f, 0.0f, 0.0f};
  float yv[3] = {0.0f, 0.0f, 0.0f};
  float c1, c2, G;
  if (design == 1) {
    c1 = static_cast<float>(1.7990964095);
    c2 = static_cast<float>(-0.8175124034);
    G = static_cast<float>(1.106008476);
  } else {
    c1 = static_cast<float>(1.8993334201);
    c2 = static_cast<float>(-0.9041630409);
    G = static_cast<float>(1.051663921);
  }
  for (int64_t i = 0; i < count; i++) {
    xv[0] = xv[1];
    xv[1] = xv[2];
    xv[2] = in[i] / G;
    yv[0] = yv[1];
    yv[1] = yv[2];
    yv[2] = ((xv[0] + xv[2]) - 2 * xv[1]) + c2 * yv[0] + c1 * yv[1];
    out[i] = yv[2];
  }
}

void hd(std::vector<float>& fBuffer, bool two, bool four, int32_t hpfAttack, double hpfSlope,
        float mix, bool scale, int32_t hpMode, float knee, float comp) {
  float* x = fBuffer.data();
  const int64_t n = static_cast<int64_t>(fBuffer.size());
  auto* W = static_cast<float*>(std::calloc(static_cast<size_t>(n), sizeof(float)));
  auto* A = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
  auto* B = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));

  float P = 0.0f;
  for (int64_t i = 0; i < n; i++) {
    if (fabsf(x[i]) > P) P = fabsf(x[i]);
  }
  // The peak put through the compressor's own curve: P 1, knee 0.5 and comp 0.5 give 0.75, so the
  // loudest sample becomes 0.75 / 0.75 = 1.
  const float D = knee + (P - knee) * comp;

  for (int64_t i = 0; i < n; i++) {
    float v = x[i];
    if (fabsf(v) > knee) {
      if (v > 0) {
        v = knee + comp * (v - knee);
      } else {
        v = -knee + comp * (v + knee);
      }
    }
    W[i] = D != 0.0f ? v / D : v;
  }

  if (hpMode > 0) two_pole_iir(W, W, n, static_cast<uint8_t>(hpMode - 1));

  double xPrev = 0.0;
  double yPrev = 0.0;
  for (int64_t i = 0; i < n; i++) {
    const double t = h2(W[i]);
    double y = dcFilter(t, &xPrev, &yPrev, hpfSlope);
    // The ramp hides the blocker's start-up step: silence gives -1 at i = 0, times 0. With
    // hpfAttack 0 the test fails first, so nothing divides by it.
    if (i < hpfAttack) y = y * (static_cast<double>(i) / hpfAttack);
    A[i] = 0.5 * y;
  }
  if (four) {
    // xPrev and yPrev run on from the last frame of the first pass; they are not reset.
    for (int64_t i = 0; i < n; i++) {
      const double t = h2(A[i]);
      double y = dcFilter(t, &xPrev, &yPrev, hpfSlope);
      if (i < hpfAttack) y = y * (static_cast<double>(i) / hpfAttack);
      B[i] = y;
    }
  }

  for (int64_t i = 0; i < n; i++) {
    const float wet =
        (two ? static_cast<float>(A[i]) : 0.0f) + (four ? static_cast<float>(B[i]) : 0.0f);
    // x still holds the dry input here, since the stages above wrote only to W, A and B.
    x[i] =
        static_cast<float>((1 - static_cast<double>(mix)) * x[i] + static_cast<double>(mix * wet));
  }

  float Q = 0.0f;
  for (int64_t i = 0; i < n; i++) {
    if (fabsf(x[i]) > Q) Q = fabsf(x[i]);
  }
  if (scale && Q != 0.0f) {
    for (int64_t i = 0; i < n; i++) x[i] = x[i] * (P / Q);
  }

  std::free(W);
  std::free(A);
  std::free(B);
}

}  // namespace qelp::reference
