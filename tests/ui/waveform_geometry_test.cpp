// SPDX-License-Identifier: MIT
// The waveform view's geometry: its columns are the pyramid's columns, the
// play position lands in the column that shows it, and zoom and scroll keep
// the view inside the sound.

#include "ui/waveform_geometry.h"

#include <gtest/gtest.h>

#include "core/overview_pyramid.h"

namespace qelp {
namespace {

WaveformGeometry geometry(int64_t samples, int width) {
  WaveformGeometry g;
  g.setSampleCount(samples);
  g.setWidth(width);
  return g;
}

struct ViewCase {
  int64_t samples;
  int width;
  double zoom;  // applied at column width / 3
  int64_t scroll;
};

const ViewCase kViews[] = {
    {1, 1, 1.0, 0},
    {1, 640, 1.0, 0},
    {7, 640, 1.0, 0},
    {1000, 640, 1.0, 0},
    {1000, 640, 64.0, 5},
    {640, 640, 1.0, 0},
    {641, 640, 1.0, 0},
    {100'000'000, 2000, 1.0, 0},
    {100'000'000, 2000, 1000.0, 12345678},
    {100'000'000, 2000, 1e9, 99'999'000},
    {3, 2, 1.0, 0},
    {300007, 997, 37.0, 1000},
};

TEST(WaveformGeometry, ColumnsAreThePyramidsPartition) {
  for (const ViewCase& v : kViews) {
    WaveformGeometry g = geometry(v.samples, v.width);
    g.zoom(v.zoom, v.width / 3);
    g.scrollTo(v.scroll);
    SCOPED_TRACE(testing::Message() << v.samples << " samples, " << g.firstSample() << "+"
                                    << g.visibleLength() << " in " << v.width);
    ASSERT_GE(g.firstSample(), 0);
    ASSERT_LE(g.endSample(), v.samples);
    for (int c = 0; c < v.width; c += 1 + v.width / 50) {
      const WaveformGeometry::SampleRange r = g.columnSamples(c);
      const int64_t b0 = overviewColumnStart(g.firstSample(), g.endSample(), v.width, c);
      const int64_t b1 = overviewColumnStart(g.firstSample(), g.endSample(), v.width, c + 1);
      ASSERT_EQ(r.begin, b0) << "column " << c;
      ASSERT_EQ(r.end, std::max(b1, b0 + 1)) << "column " << c;
    }
  }
}

TEST(WaveformGeometry, APositionIsInTheFirstColumnThatShowsIt) {
  for (const ViewCase& v : kViews) {
    WaveformGeometry g = geometry(v.samples, v.width);
    g.zoom(v.zoom, v.width / 3);
    g.scrollTo(v.scroll);
    SCOPED_TRACE(testing::Message() << v.samples << " samples, " << g.firstSample() << "+"
                                    << g.visibleLength() << " in " << v.width);
    // Brute force over the columns, for frames at both ends and inside.
    const int64_t frames[] = {g.firstSample(), g.firstSample() + 1, g.endSample() - 1,
                              g.firstSample() + g.visibleLength() / 2,
                              g.firstSample() + g.visibleLength() / 3};
    for (const int64_t frame : frames) {
      if (frame < g.firstSample() || frame >= g.endSample()) continue;
      int want = -1;
      for (int c = 0; c < v.width && want < 0; ++c) {
        const WaveformGeometry::SampleRange r = g.columnSamples(c);
        if (r.begin <= frame && frame < r.end) want = c;
      }
      ASSERT_EQ(g.columnOfSample(frame), want) << "frame " << frame;
    }
    EXPECT_EQ(g.columnOfSample(g.firstSample() - 1), std::nullopt);
    EXPECT_EQ(g.columnOfSample(g.endSample()), std::nullopt);
  }
}

TEST(WaveformGeometry, ZoomKeepsTheAnchorAndStaysInsideTheSound) {
  WaveformGeometry g = geometry(1'000'000, 1000);
  EXPECT_TRUE(g.showsWholeSound());
  const int anchor = 700;
  const WaveformGeometry::SampleRange anchored = g.columnSamples(anchor);
  const int64_t under = (anchored.begin + anchored.end) / 2;
  g.zoom(8.0, anchor);
  EXPECT_EQ(g.visibleLength(), 125'000);
  // The sample that was under the anchor is still in the anchor column (or its neighbour).
  const std::optional<int> column = g.columnOfSample(under);
  ASSERT_TRUE(column.has_value());
  EXPECT_LE(std::abs(*column - anchor), 1);
  // Zooming out again past the whole sound stops at the whole sound.
  g.zoom(1.0 / 1000.0, 10);
  EXPECT_TRUE(g.showsWholeSound());
  EXPECT_EQ(g.firstSample(), 0);
  // Zooming in as far as it goes stops at kMaxColumnsPerSample columns per sample.
  g.zoom(1e12, 999);
  EXPECT_EQ(g.visibleLength(), (1000 + WaveformGeometry::kMaxColumnsPerSample - 1) /
                                   WaveformGeometry::kMaxColumnsPerSample);
  // The sample just before the last column's middle stays in the last column.
  EXPECT_EQ(g.columnSamples(999).begin, 999'499);
  // A step too small to change the length by rounding still moves by a sample.
  WaveformGeometry small = geometry(10, 100);
  small.zoom(1.01, 50);
  EXPECT_EQ(small.visibleLength(), 9);
  small.zoom(1.0 / 1.01, 50);
  EXPECT_EQ(small.visibleLength(), 10);
}

TEST(WaveformGeometry, ScrollIsHeldToTheSound) {
  WaveformGeometry g = geometry(10'000, 100);
  g.scrollTo(50);
  EXPECT_EQ(g.firstSample(), 0);  // the whole sound cannot scroll
  g.zoom(10.0, 0);
  EXPECT_EQ(g.visibleLength(), 1000);
  EXPECT_EQ(g.scrollMaximum(), 9000);
  g.scrollTo(20'000);
  EXPECT_EQ(g.firstSample(), 9000);
  g.scrollByColumns(-10);  // ten columns of 10 samples
  EXPECT_EQ(g.firstSample(), 8900);
  g.scrollTo(-5);
  EXPECT_EQ(g.firstSample(), 0);
  g.scrollByColumns(0.01);  // less than a sample still moves one
  EXPECT_EQ(g.firstSample(), 1);
}

TEST(WaveformGeometry, LengthAndWidthChanges) {
  WaveformGeometry g = geometry(10'000, 100);
  g.zoom(10.0, 50);
  g.setSampleCount(10'000);  // an operation that kept the length keeps the view
  EXPECT_EQ(g.visibleLength(), 1000);
  g.setSampleCount(20'000);  // a new length shows the whole new sound
  EXPECT_TRUE(g.showsWholeSound());
  EXPECT_EQ(g.visibleLength(), 20'000);
  // Closest zoom, then a wider view: no more than kMaxColumnsPerSample per sample.
  g.zoom(1e9, 0);
  EXPECT_EQ(g.visibleLength(), 4);
  g.setWidth(1000);
  EXPECT_EQ(g.visibleLength(), 32);
  // Empty sound or no width: nothing shown, nothing moves.
  g.setSampleCount(0);
  EXPECT_TRUE(g.empty());
  EXPECT_EQ(g.columnOfSample(0), std::nullopt);
  g.zoom(2.0, 0);
  EXPECT_EQ(g.visibleLength(), 0);
  WaveformGeometry narrow = geometry(100, 0);
  EXPECT_TRUE(narrow.empty());
  EXPECT_EQ(narrow.columnSamples(0).end, 0);
}

}  // namespace
}  // namespace qelp
