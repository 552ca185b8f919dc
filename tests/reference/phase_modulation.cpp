// SPDX-License-Identifier: MIT
#include "reference/phase_modulation.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "reference/modulation.h"

namespace qelp::reference {
namespace {

struct EnvelopePoint {
  int64_t count;
  float val;
};

}  // namespace

void pmBuffer(std::vector<float>& fBuffer, double R, float carrier, float index, float envRate) {
  float* x = fBuffer.data();
  const int64_t N = static_cast<int64_t>(fBuffer.size());
  const float omega = static_cast<float>(static_cast<double>(carrier) * kTwoPi / R);
  // Samples per envelope point. It must be at least 1, so envRate may not exceed R, because P
  // divides by it. N = 10 and S = 4 give P = 3, for points at 0, 4 and 8.
  const int64_t S = static_cast<int64_t>(R / static_cast<double>(envRate));
  const int64_t P = N / S + 1;

  auto* envBuf =
      static_cast<EnvelopePoint*>(std::calloc(static_cast<size_t>(P), sizeof(EnvelopePoint)));
  auto* e = static_cast<float*>(std::calloc(static_cast<size_t>(N > 0 ? N : 1), sizeof(float)));

  int64_t K = 0;
  for (int64_t k = 0; k * S < N; k++) {
    const int64_t i = k * S;
    float acc = 0.0f;
    for (int64_t j = i; j < i + S; j++) {
      if (j < N - 1) {
        acc += x[j] * x[j];
      } else {
        // Reaching the final sample clears the sum, so the last point is 0 and the envelope closes
        // in silence.
        acc = 0.0f;
      }
    }
    envBuf[k].count = i;
    envBuf[k].val = sqrtf(acc) / static_cast<float>(S);
    K = k + 1;
  }

  float M = 0.0f;
  for (int64_t k = 0; k < P; k++) {
    if (envBuf[k].val > M) M = envBuf[k].val;
  }
  for (int64_t k = 0; k < P; k++) {
    envBuf[k].val =
        static_cast<float>(static_cast<double>(envBuf[k].val) * 0.5 / static_cast<double>(M));
  }

  // Samples from the last point on keep the zeros of calloc. A buffer of S samples or fewer has a
  // single point, so it comes out silent.
  for (int64_t k = 0; k + 1 < K; k++) {
    const int64_t c0 = envBuf[k].count;
    const int64_t c1 = envBuf[k + 1].count;
    const float v0 = envBuf[k].val;
    const float v1 = envBuf[k + 1].val;
    for (int64_t s = c0; s < c1; s++) {
      e[s] = v0 + (static_cast<float>(s - c0) * (v1 - v0)) / static_cast<float>(c1 - c0);
    }
  }

  // x is overwritten from here on, so the envelope had to be measured first.
  for (int64_t n = 0; n < N; n++) {
    float p = static_cast<float>(n) * omega + index * x[n];
    if (static_cast<double>(p) > kTwoPi) p = static_cast<float>(static_cast<double>(p) - kTwoPi);
    x[n] = sinf(p) * e[n];
  }
  std::free(envBuf);
  std::free(e);
}

}  // namespace qelp::reference
