#include "dsp/harmonic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "dsp/parallel.h"

namespace qelp {
namespace {

constexpr int64_t kBlock = 1024;
constexpr int64_t kMinChunk = 1 << 16;

struct FreeDeleter {
  void operator()(double* p) const { std::free(p); }
};

// The pre-filter with its state, oldest value first.
struct TwoPole {
  float xv[3] = {0.0f, 0.0f, 0.0f};
  float yv[3] = {0.0f, 0.0f, 0.0f};
  float c1, c2, G;

  explicit TwoPole(uint8_t design) {
    if (design == 1) {
      c1 = static_cast<float>(1.7990964095);
      c2 = static_cast<float>(-0.8175124034);
      G = static_cast<float>(1.106008476);
    } else {
      c1 = static_cast<float>(1.8993334201);
      c2 = static_cast<float>(-0.9041630409);
      G = static_cast<float>(1.051663921);
    }
  }

  float step(float in) {
    xv[0] = xv[1];
    xv[1] = xv[2];
    xv[2] = in / G;
    yv[0] = yv[1];
    yv[1] = yv[2];
    yv[2] = ((xv[0] + xv[2]) - 2 * xv[1]) + c2 * yv[0] + c1 * yv[1];
    return yv[2];
  }
};

// The largest |x| of [begin, end), or 0. Sixteen running maxima side by side
// (the maximum of a set does not depend on the order it is taken in); a NaN
// never wins, as with a strictly-greater scan.
float peakOfRange(const float* x, int64_t begin, int64_t end) {
  using V16 = float __attribute__((vector_size(64)));
  using M16 = int32_t __attribute__((vector_size(64)));
  V16 lanes = {};
  const M16 magnitudeBits = M16{} + 0x7fffffff;
  int64_t i = begin;
  for (; i + 16 <= end; i += 16) {
    V16 v;
    std::memcpy(&v, x + i, sizeof v);
    const V16 a = reinterpret_cast<V16>(reinterpret_cast<M16>(v) & magnitudeBits);
    lanes = a > lanes ? a : lanes;
  }
  float peak = 0.0f;
  for (; i < end; i++) {
    const float a = fabsf(x[i]);
    peak = a > peak ? a : peak;
  }
  for (int l = 0; l < 16; l++) peak = lanes[l] > peak ? lanes[l] : peak;
  return peak;
}

float peakOf(const float* x, int64_t count, unsigned threads) {
  const int chunks = chunkCount(0, count, kMinChunk, threads);
  std::vector<float> peaks(static_cast<size_t>(chunks), 0.0f);
  parallelChunks(0, count, kMinChunk, threads, [&](int chunk, int64_t begin, int64_t end) {
    peaks[static_cast<size_t>(chunk)] = peakOfRange(x, begin, end);
  });
  float peak = 0.0f;
  for (float p : peaks) peak = p > peak ? p : peak;
  return peak;
}

inline double faded(double y, int64_t i, int32_t attack) {
  if (i < attack) y = y * (static_cast<double>(i) / attack);
  return y;
}

inline float mixed(float x, float wet, double dryGain, float mix) {
  return static_cast<float>(dryGain * static_cast<double>(x) + static_cast<double>(mix * wet));
}

}  // namespace

double h2(double x) {
  return ((2 * x) * x) - 1;
}

double dcFilter(double x, double* xPrev, double* yPrev, double a) {
  const double y = (x - *xPrev) + a * (*yPrev);
  *xPrev = x;
  *yPrev = y;
  return y;
}

void two_pole_iir(const float* in, float* out, int64_t count, uint8_t design) {
  TwoPole filter(design);
  for (int64_t i = 0; i < count; i++) out[i] = filter.step(in[i]);
}

DspStatus hdKernel(std::span<const float> in, std::span<float> out, const HdParams& p,
                   unsigned threads) {
  const int64_t n = static_cast<int64_t>(in.size());
  if (n == 0) return DspStatus::ok;
  const float* x = in.data();
  float* y = out.data();

  // The second-harmonic track is kept only when the fourth is made from it.
  std::unique_ptr<double[], FreeDeleter> track;
  if (p.four) {
    track.reset(static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double))));
    if (!track) return DspStatus::outOfMemory;
  }
  double* A = track.get();

  const float P = peakOf(x, n, threads);
  const float knee = p.knee;
  const float comp = p.comp;
  const float D = knee + (P - knee) * comp;
  const double dryGain = 1 - static_cast<double>(p.mix);

  TwoPole filter(static_cast<uint8_t>(p.hpMode - 1));
  double xPrev = 0.0;
  double yPrev = 0.0;
  float W[kBlock];
  // The pre-filter's and the DC blocker's recurrences run in one loop so that
  // their latencies overlap.
  const auto shape = [&](auto filtered, int64_t i0, int64_t count) {
    for (int64_t k = 0; k < count; k++) {
      const int64_t i = i0 + k;
      const float w = filtered ? filter.step(W[k]) : W[k];
      const double a = 0.5 * faded(dcFilter(h2(w), &xPrev, &yPrev, p.hpfSlope), i, p.hpfAttack);
      if (A != nullptr) {
        A[i] = a;
      } else {
        const float wet = (p.two ? static_cast<float>(a) : 0.0f) + 0.0f;
        y[i] = mixed(x[i], wet, dryGain, p.mix);
      }
    }
  };
  for (int64_t i0 = 0; i0 < n; i0 += kBlock) {
    const int64_t count = std::min(kBlock, n - i0);
#pragma GCC ivdep
    for (int64_t k = 0; k < count; k++) {
      float v = x[i0 + k];
      if (fabsf(v) > knee) v = v > 0 ? knee + comp * (v - knee) : -knee + comp * (v + knee);
      W[k] = D != 0.0f ? v / D : v;
    }
    if (p.hpMode > 0) {
      shape(std::true_type{}, i0, count);
    } else {
      shape(std::false_type{}, i0, count);
    }
  }
  if (A != nullptr) {
    // Continues the DC blocker from where the second-harmonic pass left it.
    for (int64_t i = 0; i < n; i++) {
      const double b = faded(dcFilter(h2(A[i]), &xPrev, &yPrev, p.hpfSlope), i, p.hpfAttack);
      const float wet = (p.two ? static_cast<float>(A[i]) : 0.0f) + static_cast<float>(b);
      y[i] = mixed(x[i], wet, dryGain, p.mix);
    }
  }

  if (p.scale) {
    const float Q = peakOf(y, n, threads);
    if (Q != 0.0f) {
      const float factor = P / Q;
      parallelChunks(0, n, kMinChunk, threads, [&](int, int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; i++) y[i] = y[i] * factor;
      });
    }
  }
  return DspStatus::ok;
}

}  // namespace qelp
