// SPDX-License-Identifier: MIT
#include "ui/waveform_geometry.h"

#include <algorithm>
#include <cmath>

namespace qelp {
namespace {

// b(c): the start of column c (the pyramid's partition; 128 bits keep it exact).
int64_t columnStart(int64_t first, int64_t length, int width, int64_t column) {
  return first + static_cast<int64_t>(static_cast<__int128>(length) * column / width);
}

// ceil(a / b) for a >= 0, b > 0.
int64_t ceilDiv(__int128 a, int64_t b) {
  return static_cast<int64_t>((a + b - 1) / b);
}

}  // namespace

void WaveformGeometry::setSampleCount(int64_t samples) {
  samples = std::max<int64_t>(samples, 0);
  if (samples == samples_) return;
  samples_ = samples;
  showWholeSound();
}

void WaveformGeometry::setWidth(int columns) {
  width_ = std::max(columns, 0);
  // Keep the run, but no closer than this width allows.
  if (length_ < minimumLength()) {
    length_ = std::min(minimumLength(), samples_);
    clampScroll();
  }
}

void WaveformGeometry::showWholeSound() {
  first_ = 0;
  length_ = samples_;
}

int64_t WaveformGeometry::minimumLength() const {
  const int64_t byWidth = ceilDiv(width_, kMaxColumnsPerSample);
  return std::min(samples_, std::max<int64_t>(1, byWidth));
}

WaveformGeometry::SampleRange WaveformGeometry::columnSamples(int column) const {
  if (empty() || column < 0 || column >= width_) return {0, 0};
  const int64_t begin = columnStart(first_, length_, width_, column);
  const int64_t end = columnStart(first_, length_, width_, int64_t{column} + 1);
  return {begin, std::max(end, begin + 1)};
}

std::optional<int> WaveformGeometry::columnOfSample(int64_t frame) const {
  if (empty() || frame < first_ || frame >= endSample()) return std::nullopt;
  // The first column c whose samples reach past frame: either its own start is
  // at or past it (a column narrower than a sample), or the next start is.
  const __int128 d = frame - first_;
  const int64_t startsAtOrPast = ceilDiv(d * width_, length_);
  const int64_t nextStartsPast = ceilDiv((d + 1) * width_, length_) - 1;
  return static_cast<int>(std::min(startsAtOrPast, nextStartsPast));
}

void WaveformGeometry::zoom(double factor, int anchorColumn) {
  if (empty() || !(factor > 0.0)) return;
  anchorColumn = std::clamp(anchorColumn, 0, width_ - 1);
  // The sample position under the anchor column's centre, kept there.
  const double perColumn = static_cast<double>(length_) / width_;
  const double anchor = static_cast<double>(first_) + perColumn * (anchorColumn + 0.5);
  double wanted = std::round(static_cast<double>(length_) / factor);
  // Each step moves at least one sample, so small steps still get somewhere.
  if (factor > 1.0) wanted = std::min(wanted, static_cast<double>(length_ - 1));
  if (factor < 1.0) wanted = std::max(wanted, static_cast<double>(length_ + 1));
  const double longest = static_cast<double>(samples_);
  length_ = static_cast<int64_t>(std::clamp(wanted, static_cast<double>(minimumLength()), longest));
  const double newPerColumn = static_cast<double>(length_) / width_;
  first_ = static_cast<int64_t>(
      std::clamp(std::round(anchor - newPerColumn * (anchorColumn + 0.5)), 0.0, longest));
  clampScroll();
}

void WaveformGeometry::scrollTo(int64_t firstSample) {
  first_ = firstSample;
  clampScroll();
}

void WaveformGeometry::scrollByColumns(double columns) {
  if (empty()) return;
  const double samples = columns * static_cast<double>(length_) / width_;
  // At least one sample per step, in the step's direction.
  int64_t step = static_cast<int64_t>(std::round(samples));
  if (step == 0 && samples != 0.0) step = samples > 0 ? 1 : -1;
  scrollTo(first_ + step);
}

void WaveformGeometry::clampScroll() {
  first_ = std::clamp<int64_t>(first_, 0, std::max<int64_t>(0, samples_ - length_));
}

}  // namespace qelp
