// SPDX-License-Identifier: MIT
// Times every operation on one long buffer: the plain reference transcription
// against the entry point, single-threaded and with all cores, in one run, and
// reports the working memory each holds beyond its input and its result. The
// entry points run once per vector instruction set: every one this processor
// runs, or the one named.
//
//   bench_dsp [--target NAME] [samples [operation]]
//     default 10,000,000 samples, every operation, every runnable target;
//     operation: a prefix of its name, e.g. "usb"; NAME: "AVX2", "SSE4", ...

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "commands/run_command.h"
#include "core/app_state.h"
#include "core/sample_block.h"
#include "core/simd_targets.h"
#include "core/parallel.h"
#include "dsp/sinf_block.h"
#include "reference/gain.h"
#include "reference/harmonic_distortion.h"
#include "reference/modulation.h"
#include "reference/phase_modulation.h"
#include "reference/spline.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;

struct Run {
  double seconds = 0.0;
  double workBytesPerSample = 0.0;
  std::vector<float> result;
};

// A loud, busy test signal: three partials, a slow tremolo and some noise.
std::vector<float> testSignal(int64_t n) {
  std::vector<float> x(static_cast<size_t>(n));
  uint32_t noise = 1;
  for (int64_t i = 0; i < n; i++) {
    const double t = static_cast<double>(i) / kRate;
    noise = noise * 1664525u + 1013904223u;
    const double v = 0.5 * std::sin(6.283185307179586 * 220.0 * t) +
                     0.2 * std::sin(6.283185307179586 * 1330.0 * t) +
                     0.1 * std::sin(6.283185307179586 * 4100.0 * t) +
                     0.05 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
    x[static_cast<size_t>(i)] = static_cast<float>(v * (0.6 + 0.4 * std::sin(3.0 * t)));
  }
  return x;
}

// The reference works in place on a copy (the copy is made before timing).
Run runReference(const std::vector<float>& input,
                 const std::function<void(std::vector<float>&)>& op) {
  Run run;
  run.result = input;
  const int64_t before = qelp::bench::resetPeak();
  const auto t0 = Clock::now();
  op(run.result);
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const int64_t held = qelp::bench::peakBytes() - before;
  const int64_t grown = static_cast<int64_t>(
      run.result.size() > input.size() ? (run.result.size() - input.size()) * 4 : 0);
  run.workBytesPerSample = static_cast<double>(held - grown) / static_cast<double>(input.size());
  return run;
}

// The entry point on an app state holding the input; its result block counts
// as the result, not as working memory.
Run runOperation(const std::vector<float>& input, unsigned threads,
                 const std::function<qelp::OpResult(qelp::AppState&)>& op) {
  qelp::setDspThreads(threads);
  qelp::AppState app;
  app.R = kRate;
  app.buffer.replace(*qelp::SampleBlock::copyOf(input));
  Run run;
  const int64_t before = qelp::bench::resetPeak();
  const auto t0 = Clock::now();
  const qelp::OpResult result = op(app);
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const int64_t held = qelp::bench::peakBytes() - before;
  if (!result) std::printf("  refused: %s\n", result.error.c_str());
  const qelp::BufferView view = app.current();
  run.result.assign(view.fBuffer, view.fBuffer + view.fBuffersize);
  // The input block is freed on publication; the result block stays.
  run.workBytesPerSample =
      static_cast<double>(held - view.fBuffersize * 4) / static_cast<double>(input.size());
  return run;
}

bool identical(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The fastest of `times` runs: the machine may be shared, and other work only
// ever adds time.
Run best(int times, const std::function<Run()>& once) {
  Run result = once();
  for (int t = 1; t < times; t++) {
    Run next = once();
    if (next.seconds < result.seconds) result = std::move(next);
  }
  return result;
}

// Every operation runs as qelp-batch runs it: check, compute, commit.
qelp::OpResult commandOn(qelp::AppState& app, const qelp::Command& command) {
  qelp::undo_struct undo;
  return qelp::runCommand(command, app, undo, qelp::Snapshot::drop).result;
}
qelp::OpResult gainOn(qelp::AppState& app, qelp::GainMode mode, float value) {
  return commandOn(app, qelp::GainParams{mode, value});
}

struct Case {
  const char* name;
  const char* goal;
  int referenceRuns;
  std::function<void(std::vector<float>&)> reference;
  std::function<qelp::OpResult(qelp::AppState&)> operation;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> targets = qelp::simd::runnableTargets();
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--target" && i + 1 < argc) {
      const std::optional<int64_t> target = qelp::simd::runnableTargetNamed(argv[++i]);
      if (!target) {
        std::fprintf(stderr, "no runnable target named %s; this processor runs:", argv[i]);
        for (const int64_t t : qelp::simd::runnableTargets()) {
          std::fprintf(stderr, " %s", qelp::simd::targetName(t));
        }
        std::fprintf(stderr, "\n");
        return 2;
      }
      targets = {*target};
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: bench_dsp [--target NAME] [samples [operation]]\n");
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  const int64_t n = !positional.empty() ? std::atoll(positional[0].c_str()) : 10000000;
  const std::string only = positional.size() > 1 ? positional[1] : "";
  const unsigned cores = qelp::usableCores();  // taskset and cpusets narrow it
  const std::vector<float> input = testSignal(n);
  std::printf("%lld samples at %.0f Hz, %u usable cores\n", static_cast<long long>(n), kRate,
              cores);
  for (const int64_t target : targets) {
    const qelp::simd::ScopedTarget chosen(target);
    std::printf("  target %-7s vector sinf: %s\n", qelp::simd::targetName(target),
                qelp::sinfBlockIsVectorised() ? "yes" : "no");
  }

  qelp::reference::HilbertHistory refHistory{};
  qelp::HdParams hd;
  hd.two = true;
  hd.four = true;
  hd.hpfAttack = 500;
  hd.hpfSlope = 0.995;
  hd.mix = 0.5f;
  hd.scale = true;
  hd.hpMode = 1;
  hd.knee = 0.5f;
  hd.comp = 0.5f;

  const std::vector<Case> cases = {
      {"resample r=2", ">= 2x, <= 16 B/sample", 2,
       [](std::vector<float>& b) { qelp::reference::resampleBuffer(b, kRate, 2.0f); },
       [](qelp::AppState& app) { return commandOn(app, qelp::ResampleParams{2.0f}); }},
      {"am 300 Hz 0.5", ">= 1.5x", 3,
       [](std::vector<float>& b) { qelp::reference::amBuffer(b, kRate, 300.0f, 0.5f); },
       [](qelp::AppState& app) { return commandOn(app, qelp::AmParams{300.0f, 0.5f}); }},
      {"usb 300 Hz 1", ">= 15x", 1,
       [&](std::vector<float>& b) {
         refHistory = {};
         qelp::reference::ssbmBuffer(b, kRate, refHistory, true, 300.0f, 1.0f);
       },
       [](qelp::AppState& app) { return commandOn(app, qelp::SidebandParams{true, 300.0f, 1.0f}); }},
      {"pm 440 Hz 2 L=8", ">= 1.5x", 3,
       [](std::vector<float>& b) { qelp::reference::pmBuffer(b, kRate, 440.0f, 2.0f, 8.0f); },
       [](qelp::AppState& app) { return commandOn(app, qelp::PmParams{440.0f, 2.0f, 8.0f}); }},
      {"hd 2+4 hp1 scale", ">= 1.5x", 3,
       [&](std::vector<float>& b) {
         qelp::reference::hd(b, hd.two, hd.four, hd.hpfAttack, hd.hpfSlope, hd.mix, hd.scale,
                             hd.hpMode, hd.knee, hd.comp);
       },
       [&](qelp::AppState& app) { return commandOn(app, hd); }},
      // Bound by memory: threads pay only where the bandwidth of one core is
      // the limit.
      {"gain -6 dB", "memory-bound", 3,
       [](std::vector<float>& b) { qelp::reference::gainBuffer(b, -6.0); },
       [](qelp::AppState& app) { return gainOn(app, qelp::GainMode::gain, -6.0f); }},
      {"norm -0.1 dBFS", "memory-bound", 3,
       [](std::vector<float>& b) { qelp::reference::normalizeBuffer(b, -0.1); },
       [](qelp::AppState& app) { return gainOn(app, qelp::GainMode::peak, -0.1f); }},
  };

  std::printf("\n%-18s %-7s %4s %9s %9s %8s %9s %8s %8s %9s %9s  %-9s %s\n", "operation",
              "target", "sinf", "ref s", "1T s", "1T x", "all s", "all x", "threads", "ref B/s",
              "fast B/s", "same", "goal (1T)");
  for (const Case& c : cases) {
    if (std::string(c.name).rfind(only, 0) != 0) continue;
    const Run reference = best(c.referenceRuns, [&] { return runReference(input, c.reference); });
    for (const int64_t target : targets) {
      const qelp::simd::ScopedTarget chosen(target);
      const Run single = best(3, [&] { return runOperation(input, 1, c.operation); });
      const Run all = best(3, [&] { return runOperation(input, cores, c.operation); });
      const bool same =
          identical(reference.result, single.result) && identical(reference.result, all.result);
      std::printf("%-18s %-7s %4s %9.3f %9.3f %7.1fx %9.3f %7.1fx %7.1fx %9.1f %9.1f  %-9s %s\n",
                  c.name, qelp::simd::targetName(target),
                  qelp::sinfBlockIsVectorised() ? "vec" : "libm", reference.seconds,
                  single.seconds, reference.seconds / single.seconds, all.seconds,
                  reference.seconds / all.seconds, single.seconds / all.seconds,
                  reference.workBytesPerSample, single.workBytesPerSample,
                  same ? "identical" : "DIFFER", c.goal);
      std::fflush(stdout);
    }
  }
  return 0;
}
