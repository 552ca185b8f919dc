// SPDX-License-Identifier: MIT
// The render callback's cost per frame against memcpy of the same frames from
// the same place in the buffer, measured in alternating blocks in one run, in
// the playing state (peak and RMS meter); then the slowest single call at
// N = 64 over a long run.
//
//   bench_playback [--calls C]   (calls per measurement, default 2000000)

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/sample_block.h"
#include "playback/buffer_player.h"
#include "playback/output_unit.h"
#include "playback/render_proc.h"
#include "playback/render_requests.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kBufferFrames = int64_t{1} << 22;  // 16 MiB of samples
constexpr int kBlock = 1024;                         // calls between queue drains

struct Bench {
  qelp::AppState app;
  qelp::BufferPlayer player;
  qelp::ManualOutputUnit unit{48000.0, 4096};
  qelp::RenderRequestQueue requests;
  qelp::RenderContext context{{app.buffer, app.value, app.totalFrames}, player, &unit, requests};

  Bench() {
    auto block = *qelp::SampleBlock::allocate(kBufferFrames);
    for (int64_t i = 0; i < kBufferFrames; ++i) {
      block.data()[i] = 0.5f * static_cast<float>(std::sin(0.001 * static_cast<double>(i)));
    }
    app.buffer.replace(std::move(block));
    unit.open(std::nullopt, &qelp::MFloatBufRenderProc, &context);
    unit.start();
    player.outputUnit = &unit;
    rewind();
  }

  // Back to the start of the buffer, playing.
  void rewind() {
    app.totalFrames = 0;
    player.framePosition = 0.0;
    player.isPlaying = true;
    player.playState = qelp::kPlaying;
  }

  void drain() {
    while (requests.pop()) {
    }
  }

  bool nearEnd(uint32_t n) const { return app.totalFrames.load() > kBufferFrames - 4 * n; }
};

double nanosSince(Clock::time_point t) {
  return std::chrono::duration<double, std::nano>(Clock::now() - t).count();
}

void compareWithMemcpy(Bench& b, uint32_t n, bool rms, long calls) {
  b.player.rmsMode = rms;
  std::vector<float> out(n);
  const float* source = b.app.current().fBuffer;
  double renderNs = 0, copyNs = 0;
  int64_t copyPos = 0;
  float sink = 0;
  for (long done = 0; done < calls; done += kBlock) {
    if (b.nearEnd(n * kBlock)) b.rewind();
    auto t = Clock::now();
    for (int i = 0; i < kBlock; ++i) qelp::MFloatBufRenderProc(&b.context, out.data(), n);
    renderNs += nanosSince(t);
    sink += out[n / 2];
    b.drain();

    if (copyPos + int64_t{n} * kBlock > kBufferFrames) copyPos = 0;
    t = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      std::memcpy(out.data(), source + copyPos, n * sizeof(float));
      copyPos += n;
      asm volatile("" : : "r"(out.data()) : "memory");
    }
    copyNs += nanosSince(t);
    sink += out[n / 2];
  }
  const double frames = static_cast<double>(calls) * n;
  volatile float keep = sink;  // the outputs are used
  (void)keep;
  std::printf("N = %4u, %s: render %.3f ns/frame, memcpy %.3f ns/frame, ratio %.2f\n", n,
              rms ? "RMS " : "peak", renderNs / frames, copyNs / frames, renderNs / copyNs);
}

// The audio thread runs with real-time priority where the system allows it
// (RtAudio asks for it); so does this measurement, or the figure would be
// the scheduler's rather than the callback's.
bool realTimePriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void worstCall(Bench& b, uint32_t n, long calls) {
  const bool realTime = realTimePriority();
  b.player.rmsMode = false;
  b.rewind();
  std::vector<float> out(n);
  std::vector<float> times;
  times.reserve(static_cast<size_t>(calls));
  for (long c = 0; c < calls; ++c) {
    if (c % kBlock == 0) {
      b.drain();
      if (b.nearEnd(n * kBlock)) b.rewind();
      // A real-time thread that never sleeps is throttled by the kernel
      // (50 ms in every second); the audio thread sleeps between calls.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto t = Clock::now();
    qelp::MFloatBufRenderProc(&b.context, out.data(), n);
    times.push_back(static_cast<float>(nanosSince(t)));
  }
  std::vector<float> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) { return sorted[static_cast<size_t>(q * (sorted.size() - 1))]; };
  const double period = n / 48000.0 * 1e9;
  std::printf(
      "N = %u over %ld calls%s: median %.0f ns, 99.99%% %.0f ns, worst %.0f ns "
      "(the device period is %.0f ns; worst/period %.4f)\n",
      n, calls, realTime ? " at real-time priority" : " at normal priority", at(0.5), at(0.9999),
      sorted.back(), period, sorted.back() / period);
  const auto over = [&](double limit) {
    return sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), static_cast<float>(limit));
  };
  std::printf("  calls longer than 10%% of the period: %ld, longer than the period: %ld\n",
              static_cast<long>(over(period / 10)), static_cast<long>(over(period)));
}

}  // namespace

int main(int argc, char** argv) {
  long calls = 2000000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--calls") calls = std::atol(argv[i + 1]);
  }
  Bench bench;
  for (uint32_t n : {64u, 512u}) {
    compareWithMemcpy(bench, n, false, calls);
    compareWithMemcpy(bench, n, true, calls / 4);
  }
  worstCall(bench, 64, calls * 2);
  return 0;
}
