// SPDX-License-Identifier: MIT
#pragma once
// Which samples each pixel column of the waveform view covers, and the zoom
// and scroll state that decides it. No Qt, so it is tested without a display.
//
// The view shows `visibleLength` samples from `firstSample` across `width`
// columns, partitioned as OverviewPyramid::columns partitions them (column c
// starts at first + floor(length * c / width); a column narrower than one
// sample shows the sample it starts in), so the columns drawn are exactly the
// columns asked of the pyramid. Zooming keeps the sample under an anchor
// column in place; the visible run always lies inside the sound.

#include <cstdint>
#include <optional>

namespace qelp {

class WaveformGeometry {
 public:
  // Closest zoom: this many columns per sample at most.
  static constexpr int kMaxColumnsPerSample = 32;

  // A new length shows the whole sound; the same length keeps the view.
  void setSampleCount(int64_t samples);
  // Keeps the visible run of samples; a narrower view only limits the zoom.
  void setWidth(int columns);

  int64_t sampleCount() const { return samples_; }
  int width() const { return width_; }
  int64_t firstSample() const { return first_; }
  int64_t visibleLength() const { return length_; }
  int64_t endSample() const { return first_ + length_; }
  // Nothing to draw: no samples or no columns.
  bool empty() const { return samples_ == 0 || width_ == 0; }
  bool showsWholeSound() const { return length_ == samples_; }

  struct SampleRange {
    int64_t begin;
    int64_t end;
  };
  // The samples column `column` shows (empty outside the view).
  SampleRange columnSamples(int column) const;
  // The first column showing sample `frame`, or nullopt when it is not shown.
  std::optional<int> columnOfSample(int64_t frame) const;

  // factor > 1 zooms in, < 1 out; the sample under anchorColumn stays there
  // (within a column). The zoom is held between the whole sound and
  // kMaxColumnsPerSample columns per sample.
  void zoom(double factor, int anchorColumn);
  void showWholeSound();

  // Scrolling: the first sample shown, held to [0, scrollMaximum()].
  void scrollTo(int64_t firstSample);
  void scrollByColumns(double columns);
  int64_t scrollMaximum() const { return samples_ - length_; }

  // The narrowest run the zoom may show at this width.
  int64_t minimumLength() const;

 private:
  void clampScroll();

  int64_t samples_ = 0;
  int width_ = 0;
  int64_t first_ = 0;
  int64_t length_ = 0;
};

}  // namespace qelp
