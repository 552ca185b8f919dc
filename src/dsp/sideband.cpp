#include "dsp/sideband.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/huge_pages.h"
#include "core/malloc_storage.h"
#include "core/parallel.h"
#include "dsp/hilbert.h"

namespace qelp {
namespace {

constexpr int64_t kHistory = 512;  // scaled inputs before the run that the first output uses
constexpr int64_t kDelay = 256;    // direct-path delay
constexpr int64_t kBlock = 256;    // outputs per transformer call
constexpr int64_t kMinChunk = 1 << 15;

bool allFinite(const double* values, int64_t count) {
  bool finite = true;
  for (int64_t i = 0; i < count; i++) finite &= (values[i] - values[i]) == 0.0;
  return finite;
}

}  // namespace

DspStatus ssbmKernel(std::span<const float> in, std::span<float> out, double R,
                     HilbertHistory& history, bool upper, float carrier, float index,
                     unsigned threads) {
  const int64_t N = static_cast<int64_t>(in.size());
  if (N == 0) return DspStatus::ok;
  const float m = index > 1.0f ? 1.0f : index;
  const std::array<double, 513>& coefficients = hilbertCoefficients(R);

  // scaled[k]: the transformer's inputs, history first; output n sums
  // scaled[n .. n + 512]. Once output n is made, scaled[n] is not needed any
  // more and takes the modulated sample d[n].
  MallocArray<double> storage(
      static_cast<double*>(std::calloc(static_cast<size_t>(N + kHistory), sizeof(double))));
  if (!storage) return DspStatus::outOfMemory;
  double* scaled = storage.get();
  adviseHugePages(scaled, static_cast<size_t>(N + kHistory) * sizeof(double));
  std::memcpy(scaled, history.data() + 1, kHistory * sizeof(double));

  const int chunks = chunkCount(0, N, kMinChunk, threads);
  std::vector<char> chunkFinite(static_cast<size_t>(chunks), 1);
  parallelChunks(0, N, kMinChunk, threads, [&](int chunk, int64_t begin, int64_t end) {
    for (int64_t n = begin; n < end; n++) {
      scaled[kHistory + n] = static_cast<double>(in[n]) / HILBERT_GAIN;
    }
    chunkFinite[chunk] = allFinite(scaled + kHistory + begin, end - begin);
  });
  const bool finite = allFinite(scaled, kHistory) &&
                      std::all_of(chunkFinite.begin(), chunkFinite.end(), [](char f) { return f; });

  HilbertHistory after;
  std::memcpy(after.data(), scaled + (N - 1), 513 * sizeof(double));

  // The carrier phase is a running sum; each chunk starts from the phase the
  // sequence has reached there.
  const double step = (kTwoPi * static_cast<double>(carrier)) / R;
  std::vector<double> startPhase(static_cast<size_t>(chunks), 0.0);
  {
    double theta = 0.0;
    int64_t n = 0;
    for (int c = 1; c < chunks; c++) {
      for (const int64_t start = chunkBoundary(0, N, chunks, c); n < start; n++) {
        theta += step;
        if (theta >= kTwoPi) theta -= kTwoPi;
      }
      startPhase[static_cast<size_t>(c)] = theta;
    }
  }

  // A chunk's first 512 modulated samples would overwrite inputs that the end
  // of the chunk before still reads; they wait in `early` until all are done.
  std::vector<std::vector<double>> early(static_cast<size_t>(chunks));
  std::vector<double> chunkPeak(static_cast<size_t>(chunks), 0.0);
  bool earlyAllocated = true;
  try {
    for (int c = 1; c < chunks; c++) early[static_cast<size_t>(c)].resize(kHistory);
  } catch (const std::bad_alloc&) {
    earlyAllocated = false;
  }
  if (!earlyAllocated) return DspStatus::outOfMemory;

  parallelChunks(0, N, kMinChunk, threads, [&](int chunk, int64_t begin, int64_t end) {
    double theta = startPhase[static_cast<size_t>(chunk)];
    double peak = 0.0;
    double h[kBlock];
    for (int64_t n0 = begin; n0 < end; n0 += kBlock) {
      const int64_t count = std::min(kBlock, end - n0);
      hilbertBlock(coefficients, scaled + n0, count, h, finite);
      for (int64_t k = 0; k < count; k++) {
        const int64_t n = n0 + k;
        theta += step;
        const double delayed = n >= kDelay ? static_cast<double>(in[n - kDelay]) : 0.0;
        const double d = upper ? delayed * std::cos(theta) - h[k] * std::sin(theta)
                               : delayed * std::cos(theta) + h[k] * std::sin(theta);
        if (std::fabs(d) > peak) peak = std::fabs(d);
        if (chunk > 0 && n - begin < kHistory) {
          early[static_cast<size_t>(chunk)][static_cast<size_t>(n - begin)] = d;
        } else {
          scaled[n] = d;
        }
        if (theta >= kTwoPi) theta -= kTwoPi;
      }
    }
    chunkPeak[static_cast<size_t>(chunk)] = peak;
  });
  for (int c = 1; c < chunks; c++) {
    const int64_t begin = chunkBoundary(0, N, chunks, c);
    const int64_t count = std::min(kHistory, chunkBoundary(0, N, chunks, c + 1) - begin);
    std::memcpy(scaled + begin, early[static_cast<size_t>(c)].data(),
                static_cast<size_t>(count) * sizeof(double));
  }

  double P = 1.0;
  for (double peak : chunkPeak) {
    if (peak > P) P = peak;
  }
  const bool limit = P > 1.0;
  const double dryGain = 1.0 - static_cast<double>(m);
  parallelChunks(0, N, kMinChunk, threads, [&](int, int64_t begin, int64_t end) {
    for (int64_t n = begin; n < end; n++) {
      const double d = limit ? scaled[n] / P : scaled[n];
      const float wet = m * static_cast<float>(d);
      out[n] = static_cast<float>(dryGain * static_cast<double>(in[n]) + static_cast<double>(wet));
    }
  });

  history = after;
  return DspStatus::ok;
}

}  // namespace qelp
