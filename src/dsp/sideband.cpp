// SPDX-License-Identifier: MIT
#include "dsp/sideband.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/huge_pages.h"
#include "core/malloc_storage.h"
#include "core/parallel.h"
#include "dsp/hilbert.h"
#include "dsp/sideband_mix.h"
#include "dsp/sincos_block.h"

namespace qelp {
namespace {

constexpr int64_t kHistory = 512;  // transformer inputs before the run that the first output uses
constexpr int64_t kBlock = 1024;   // outputs per transformer call
constexpr int64_t kMinChunk = 1 << 15;

// What every pass over a piece of the run reads.
struct Run {
  const float* in;
  float* out;
  const HilbertHistory* history;
  const std::array<double, 513>* coefficients;
  double step;     // carrier phase increment per sample
  float m;         // the index, at most 1
  double dryGain;  // 1 − m

  // The output for a modulated sample d already divided by the peak (or not
  // divided, the peak being 1).
  float mix(int64_t n, double d) const {
    const float wet = m * static_cast<float>(d);
    return static_cast<float>(dryGain * static_cast<double>(in[n]) + static_cast<double>(wet));
  }
};

// Outputs [begin, end), the carrier phase being `theta` before the first; the
// phase after the last is returned and `peak` is raised to every |d|. Block by
// block, direct(block start, peak so far) decides where the modulated samples
// go: straight to the output as they are (right when no |d| of the whole run
// exceeds 1), or into keep[n] to be divided by the peak later.
//
// The transformer reads a sliding window, scaled[n0 .. n0 + count + 512) for
// the block at n0, where scaled[k] is the history entry k + 1 for k < 512 and
// in[k − 512] / HILBERT_GAIN after. A block skips the zero taps when its own
// window is finite (the rule hilbertBlock states), so a non-finite input only
// makes the outputs that see it take every tap.
template <typename Direct>
double modulate(bool upper, const Run& run, int64_t begin, int64_t end, double theta, double& peak,
                double* keep, PassMeter& meter, Direct&& direct) {
  double window[kBlock + kHistory];
  double h[kBlock];
  const float* in = run.in;
  int64_t lastBad = -1;  // at or after the scaled index of any non-finite entry read
  for (int64_t n0 = begin; n0 < end; n0 += kBlock) {
    const int64_t count = std::min(kBlock, end - n0);
    if (meter.step(count)) break;
    int64_t k = n0;
    if (n0 > begin) {
      std::memmove(window, window + kBlock, kHistory * sizeof(double));
      k += kHistory;
    }
    const int64_t fillEnd = n0 + count + kHistory;
    bool finite = true;
    for (; k < std::min(fillEnd, kHistory); k++) {
      window[k - n0] = (*run.history)[static_cast<size_t>(k + 1)];
      finite &= (window[k - n0] - window[k - n0]) == 0.0;
    }
    if (k < fillEnd) finite &= sidebandScale(in + (k - kHistory), fillEnd - k, window + (k - n0));
    if (!finite) lastBad = fillEnd - 1;
    hilbertBlock(*run.coefficients, window, count, h, lastBad < n0);

    double phases[kBlock], sines[kBlock], cosines[kBlock];
    for (int64_t j = 0; j < count; j++) {
      theta += run.step;
      phases[j] = theta;
      if (theta >= kTwoPi) theta -= kTwoPi;
    }
    // sincos of each phase to the bit, vectorised where that matches it.
    sincosBlock(phases, sines, cosines, count);
    const bool toOut = direct(n0, peak);
    sidebandMix(SidebandBlock{in, n0, count, h, sines, cosines}, upper, run.m, run.dryGain,
                toOut ? run.out : nullptr, toOut ? nullptr : keep, peak);
  }
  return theta;
}

// The phase `steps` samples on from theta. Kept out of line so that the sum
// stays in a register: this runs on one thread while the others wait.
[[gnu::noinline]] double phaseAfter(double theta, double step, int64_t steps) {
  for (int64_t n = 0; n < steps; n++) {
    theta += step;
    if (theta >= kTwoPi) theta -= kTwoPi;
  }
  return theta;
}

}  // namespace

DspStatus ssbmKernel(std::span<const float> in, std::span<float> out, double R,
                     HilbertHistory& history, bool upper, float carrier, float index,
                     unsigned threads, const WorkControl& control) {
  const int64_t N = static_cast<int64_t>(in.size());
  if (N == 0) return DspStatus::ok;
  const float m = index > 1.0f ? 1.0f : index;
  const std::array<double, 513>& coefficients = hilbertCoefficients(R);

  // The modulated samples, kept only where they have to be divided by the
  // peak: the pages of a block never written are never touched.
  MallocArray<double> storage = zeroedArray<double>(static_cast<size_t>(N + kHistory));
  if (!storage) return DspStatus::outOfMemory;
  double* scaled = storage.get();
  adviseHugePages(scaled, static_cast<size_t>(N + kHistory) * sizeof(double));
  double* keep = scaled;

  // The history the sample-by-sample transformer would leave: the last 513
  // of history[1 .. 512] followed by the scaled inputs.
  HilbertHistory after;
  for (int64_t i = 0; i < 513; i++) {
    const int64_t k = N - 1 + i;  // scaled index
    after[static_cast<size_t>(i)] =
        k < kHistory ? history[static_cast<size_t>(k + 1)]
                     : static_cast<double>(in[static_cast<size_t>(k - kHistory)]) / HILBERT_GAIN;
  }

  const Run run{in.data(),
                out.data(),
                &history,
                &coefficients,
                (kTwoPi * static_cast<double>(carrier)) / R,
                m,
                1.0 - static_cast<double>(m)};

  // The carrier phase is a running sum; each chunk starts from the phase the
  // sequence has reached there.
  // The progress counts the first pass and, should the peak exceed 1, the
  // second; a run that needs no second pass jumps to the end.
  control.start(2 * N);
  const int chunks = chunkCount(0, N, kMinChunk, threads);
  std::vector<double> startPhase(static_cast<size_t>(chunks), 0.0);
  for (int c = 1; c < chunks; c++) {
    // The same running sum, taken in strides so that a cancel is seen.
    constexpr int64_t kStride = int64_t{1} << 20;
    double theta = startPhase[static_cast<size_t>(c) - 1];
    for (int64_t left = chunkBoundary(0, N, chunks, c) - chunkBoundary(0, N, chunks, c - 1);
         left > 0; left -= kStride) {
      if (control.cancelled()) return DspStatus::cancelled;
      theta = phaseAfter(theta, run.step, std::min(left, kStride));
    }
    startPhase[static_cast<size_t>(c)] = theta;
  }

  // Until some |d| exceeds 1 the output is final as it is made. From the
  // block where a chunk sees that (its own peak or another chunk's), it keeps
  // its samples; the blocks before are made again once the peak is known.
  std::atomic<bool> exceeded{false};
  std::vector<double> chunkPeak(static_cast<size_t>(chunks), 0.0);
  std::vector<int64_t> keptFrom(static_cast<size_t>(chunks), 0);
  parallelChunks(0, N, kMinChunk, threads, [&](int chunk, int64_t begin, int64_t end) {
    int64_t& from = keptFrom[static_cast<size_t>(chunk)];
    from = end;
    double peak = 0.0;
    PassMeter meter(control);
    // Relaxed: the flag only saves work; which block a chunk starts keeping
    // at changes no output.
    modulate(upper, run, begin, end, startPhase[static_cast<size_t>(chunk)], peak, keep, meter,
             [&](int64_t n0, double peakSoFar) {
               if (from < end) return false;
               if (peakSoFar > 1.0) exceeded.store(true, std::memory_order_relaxed);
               if (!exceeded.load(std::memory_order_relaxed)) return true;
               from = n0;
               return false;
             });
    chunkPeak[static_cast<size_t>(chunk)] = peak;
  });

  if (control.cancelled()) return DspStatus::cancelled;

  double P = 1.0;
  for (double peak : chunkPeak) {
    if (peak > P) P = peak;
  }
  if (P > 1.0) {
    parallelChunks(0, N, kMinChunk, threads, [&](int chunk, int64_t begin, int64_t end) {
      const int64_t from = keptFrom[static_cast<size_t>(chunk)];
      double peak = 0.0;
      PassMeter meter(control);
      modulate(upper, run, begin, from, startPhase[static_cast<size_t>(chunk)], peak, keep, meter,
               [](int64_t, double) { return false; });
      if (control.cancelled()) return;
      for (int64_t n = begin; n < end; n++) out[static_cast<size_t>(n)] = run.mix(n, keep[n] / P);
    });
    if (control.cancelled()) return DspStatus::cancelled;
  }

  history = after;
  control.finish();
  return DspStatus::ok;
}

}  // namespace qelp
