// SPDX-License-Identifier: MIT
// The overview pyramid's build for a long sound on the usable cores, against
// the plain single-thread scalar build, measured in one run; the column query
// at a few zooms; and the waveform view's repaint into an image at three zoom
// levels (offscreen platform is fine: the view draws with QPainter).
//
//   bench_overview [SAMPLES]   (default 100000000; pin with taskset -c 0,1)

#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "core/overview_pyramid.h"
#include "core/parallel.h"
#include "core/sample_block.h"
#include "core/simd_targets.h"
#include "ui/waveform_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The best of `runs` timings of f, in milliseconds.
template <class F>
double bestOf(int runs, F&& f) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t = Clock::now();
    f();
    best = std::min(best, millisSince(t));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t count = argc > 1 ? std::atoll(argv[1]) : 100'000'000;
  auto block = qelp::SampleBlock::allocate(count);
  if (!block) {
    std::fprintf(stderr, "bench_overview: no memory for %lld samples\n",
                 static_cast<long long>(count));
    return 1;
  }
  float* x = block->data();
  for (int64_t i = 0; i < count; ++i) {
    x[i] = 0.5f * static_cast<float>(std::sin(0.001 * static_cast<double>(i))) *
           static_cast<float>(i % 48000) / 48000.0f;
  }
  const std::span<const float> samples = block->samples();
  const unsigned cores = qelp::usableCores();
  std::printf("%lld samples, %u usable cores, vector target %s\n", static_cast<long long>(count),
              cores, qelp::simd::targetName(qelp::simd::currentTarget()));

  std::optional<qelp::OverviewPyramid> pyramid;
  const double fast = bestOf(5, [&] { pyramid = qelp::buildOverview(samples); });
  const double oneThread = bestOf(3, [&] { (void)qelp::buildOverview(samples, nullptr, 1); });
  const double plain = bestOf(2, [&] { (void)qelp::buildOverviewPlain(samples); });
  std::printf(
      "build: %.1f ms on %u cores, %.1f ms vector on 1 core, %.1f ms plain scalar on 1 "
      "core (plain / fast %.1fx)\n",
      fast, cores, oneThread, plain, plain / fast);

  // Queries for 2000 columns from the whole sound down to 1 sample per column.
  constexpr int kColumns = 2000;
  for (const int64_t length : {count, count / 1000, int64_t{kColumns * 511}, int64_t{kColumns}}) {
    if (length < 1) continue;
    const int64_t first = (count - length) / 3;
    size_t sink = 0;
    const double ms = bestOf(
        20, [&] { sink += pyramid->columns(samples, first, first + length, kColumns).size(); });
    std::printf("query: %d columns over %lld samples: %.3f ms\n", kColumns,
                static_cast<long long>(length), ms);
    if (sink == 0) return 1;
  }

  // The view: the sound and a snapshot of the same samples, both with the pyramid.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  qelp::WaveformView view;
  view.resize(kColumns, 300);
  const auto shared = std::make_shared<const qelp::OverviewPyramid>(std::move(*pyramid));
  view.setSound({samples, 1, shared, nullptr});
  view.setSnapshot({samples, 2, shared, nullptr});
  view.setPlayPosition(count / 2);
  QImage image(view.size(), QImage::Format_RGB32);
  struct Zoom {
    const char* name;
    double factor;
  };
  for (const Zoom zoom : {Zoom{"whole sound", 1.0}, Zoom{"1/1000", 1000.0},
                          Zoom{"1 sample per pixel", static_cast<double>(count) / kColumns}}) {
    view.showWholeSound();
    if (zoom.factor > 1.0) {
      // The wheel takes any factor: a notch of 120 is a factor of sqrt(2).
      const int delta = static_cast<int>(std::lround(240.0 * std::log2(zoom.factor)));
      QWheelEvent wheel(QPointF(kColumns / 2, 10), QPointF(kColumns / 2, 10), QPoint(),
                        QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&view, &wheel);
    }
    const double ms = bestOf(20, [&] { view.render(&image); });
    std::printf("repaint (%s, %lld samples in %d columns): %.3f ms\n", zoom.name,
                static_cast<long long>(view.waveformGeometry().visibleLength()), kColumns, ms);
  }
  return 0;
}
