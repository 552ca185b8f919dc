// SPDX-License-Identifier: MIT
#include "ui/meter_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qelp {
namespace {

// Takes its argument by value because scaleLinear overwrites the float it is pointed to; this
// turns the in-place change into a result the checks can use inside an expression.
float scaled(float v) {
  scaleLinear(&v);
  return v;
}

// With the default tolerance of 0 the components must be equal; pass a tolerance where the
// expected figures are rounded decimals.
void expectColor(MeterColor actual, MeterColor expected, float tolerance = 0.0f) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

TEST(ScaleLinear, MapsMagnitudeToBarTopInTwoSinglePrecisionSteps) {
  EXPECT_EQ(scaled(0.0f), -0.98f);
  // -0.49 is not a float: the half-way value lands just above 0.
  EXPECT_NEAR(scaled(0.5f), 0.0f, 1e-7f);
  // -0.98 * 0.5 is rounded to float first, and only then doubled and shifted in double precision,
  // which leaves about 1.9e-8 instead of 0. Merging the two steps into one would break this exact
  // comparison.
  EXPECT_EQ(scaled(0.5f), static_cast<float>(-0.98 + 2.0 * 0.49000000953674316));
  EXPECT_EQ(scaled(-0.5f), scaled(0.5f));
  const float step = static_cast<float>(1.0 * -0.98);
  EXPECT_EQ(scaled(1.0f), static_cast<float>(-0.98 + 2.0 * std::fabs(double(step))));
  EXPECT_NEAR(scaled(1.0f), 0.98f, 1e-6f);
  // The top leaves the view (y = 1) above a magnitude of 1.98 / 1.96.
  EXPECT_LT(scaled(1.0101f), 1.0f);
  // 1.0103 * 1.96 - 0.98 is about 1.0002, while 1.0101 gives about 0.9998, so the two checks
  // bracket the edge closely.
  EXPECT_GT(scaled(1.0103f), 1.0f);
}

TEST(MeterColors, RampsAndFixedColors) {
  expectColor(meterBoundaryColor(), {0.70710677f, 0.606066f, 0.087867975f}, 1e-7f);
  EXPECT_EQ(meterBoundaryColor(), cool(kMeterHotY));
  EXPECT_EQ(cool(0.0f), (MeterColor{0.0f, 0.5f, 0.3f}));
  // The constant 0.3 of the blue ramp is the float 0.3 widened.
  EXPECT_EQ(cool(1.0f).b, static_cast<float>(double(0.3f) - 0.3));
  expectColor(hot(1.0f), {1.0f, 0.0f, 0.3f}, 1e-7f);
  EXPECT_EQ(hot(0.0f).b, 0.2f);
  EXPECT_EQ(meterHotBaseColor(), (MeterColor{0.7f, 0.5f, 0.2f}));
  EXPECT_EQ(meterBaseColor(), (MeterColor{0.0f, 0.3f, 0.3f}));
}

TEST(MeterFrame, SilenceAfterResetDrawsNothingVisible) {
  const MeterFrame f = meterFrame(0.0f, resetMeterPrevious());
  ASSERT_EQ(f.count, 1u);
  EXPECT_EQ(f.quads[0].bottom, -0.98f);
  EXPECT_EQ(f.quads[0].top, -0.98f);  // no height
  // The next frame needs both values: prev_v is the height its trail reaches up to, and prev_cv
  // the magnitude that colours the trail's upper end.
  EXPECT_EQ(f.next.prev_v, -0.98f);
  EXPECT_EQ(f.next.prev_cv, 0.0f);
}

TEST(MeterFrame, FullScaleDrawsLowerAndHotParts) {
  const MeterFrame f = meterFrame(1.0f, resetMeterPrevious());
  ASSERT_EQ(f.count, 2u);
  const MeterQuad& lower = f.quads[0];
  EXPECT_EQ(lower.bottom, -0.98f);
  EXPECT_EQ(lower.bottomColor, meterBaseColor());
  EXPECT_EQ(lower.top, 0.70710677f);
  EXPECT_EQ(lower.topColor, meterBoundaryColor());
  EXPECT_EQ(lower.alpha, 1.0f);
  const MeterQuad& upper = f.quads[1];
  EXPECT_EQ(upper.bottom, 0.70710677f);
  EXPECT_EQ(upper.bottomColor, meterHotBaseColor());
  EXPECT_NEAR(upper.top, 0.98f, 1e-6f);
  expectColor(upper.topColor, {1.0f, 0.0f, 0.3f}, 1e-7f);
  EXPECT_EQ(upper.alpha, 1.0f);
}

TEST(MeterFrame, AboveThresholdButBelowItsHeightLimitsTheCoolRamp) {
  // a = 0.8 is above 1/sqrt(2) but its bar top (about 0.588) is not.
  const MeterFrame f = meterFrame(0.8f, resetMeterPrevious());
  // The magnitude decides the number of bar quads, not the height: 0.8 * 1.96 - 0.98 = 0.588 stays
  // under 0.7071, yet a second quad is returned.
  ASSERT_EQ(f.count, 2u);
  EXPECT_NEAR(f.quads[0].top, 0.588f, 1e-6f);
  EXPECT_EQ(f.quads[0].topColor, cool(kMeterHotY));
  EXPECT_EQ(f.quads[1].bottom, f.quads[1].top);  // hot part has no height
  // The hot part shows only above a magnitude of about 0.86.
  const MeterFrame below = meterFrame(0.86f, resetMeterPrevious());
  // 0.86 gives a top of about 0.7056 and 0.87 one of about 0.7252, on either side of 0.7071.
  EXPECT_LE(below.quads[1].top - below.quads[1].bottom, 0.0f);
  const MeterFrame above = meterFrame(0.87f, resetMeterPrevious());
  EXPECT_GT(above.quads[1].top - above.quads[1].bottom, 0.0f);
}

TEST(MeterFrame, NegativeValuesDrawLikeTheirMagnitude) {
  for (float v : {0.5f, 0.8f, 1.0f, 0.1f}) {
    // The previous top of 0.9 lies above the tops for 0.1, 0.5 and 0.8, so those frames compare
    // trail quads too; 1.0 rises to 0.98 and has none.
    const MeterFrame pos = meterFrame(v, {0.9f, 1.0f});
    const MeterFrame neg = meterFrame(-v, {0.9f, 1.0f});
    ASSERT_EQ(pos.count, neg.count) << v;
    for (size_t i = 0; i < pos.count; ++i) {
      EXPECT_EQ(pos.quads[i].bottom, neg.quads[i].bottom);
      EXPECT_EQ(pos.quads[i].top, neg.quads[i].top);
      EXPECT_EQ(pos.quads[i].bottomColor, neg.quads[i].bottomColor);
      EXPECT_EQ(pos.quads[i].topColor, neg.quads[i].topColor);
    }
    EXPECT_EQ(neg.next.prev_cv, v);
  }
}

TEST(MeterFrame, FallAcrossThresholdDrawsTrailInTwoPieces) {
  const MeterFrame full = meterFrame(1.0f, resetMeterPrevious());
  // The trail spans from the new top, about 0, to the old one at 0.98, and is cut at 0.7071, where
  // the cool and hot ramps have different colours. One bar quad and two trail pieces make three.
  const MeterFrame fall = meterFrame(0.5f, full.next);
  ASSERT_EQ(fall.count, 3u);
  const MeterQuad& coolPiece = fall.quads[1];
  EXPECT_EQ(coolPiece.bottom, scaled(0.5f));
  EXPECT_NEAR(coolPiece.bottom, 0.0f, 1e-7f);
  EXPECT_EQ(coolPiece.bottomColor, cool(0.5f));
  EXPECT_EQ(coolPiece.top, 0.70710677f);
  EXPECT_EQ(coolPiece.topColor, meterBoundaryColor());
  EXPECT_EQ(coolPiece.alpha, 0.6f);
  const MeterQuad& hotPiece = fall.quads[2];
  EXPECT_EQ(hotPiece.bottom, 0.70710677f);
  EXPECT_EQ(hotPiece.bottomColor, meterHotBaseColor());
  EXPECT_EQ(hotPiece.top, full.next.prev_v);
  EXPECT_EQ(hotPiece.topColor, hot(1.0f));
  EXPECT_EQ(hotPiece.alpha, 0.6f);
  // Holding the level draws no trail.
  EXPECT_EQ(meterFrame(0.5f, fall.next).count, 1u);
}

TEST(MeterFrame, TrailCasesByWhereTheFallStartsAndEnds) {
  struct Case {
    float from, to;
    size_t trailQuads;
    bool hotTrail;
  };
  const std::vector<Case> cases = {
      {1.0f, 0.95f, 1, true},  // both tops above the threshold
      {0.6f, 0.2f, 1, false},  // both below: one cool quad
      {1.0f, 0.1f, 2, false},  // crosses the threshold
      {0.2f, 0.6f, 0, false},  // rising: no trail
  };
  for (const Case& c : cases) {
    const MeterPrevious prev = meterFrame(c.from, resetMeterPrevious()).next;
    const MeterFrame f = meterFrame(c.to, prev);
    // This shortcut fits the targets in the table. A target between about 0.71 and 0.87 also draws
    // two bar quads, as 0.8 does above, so a new case in that range needs another condition.
    const size_t bar = c.to > 0.87f ? 2 : 1;
    ASSERT_EQ(f.count, bar + c.trailQuads) << c.from << " -> " << c.to;
    if (c.trailQuads == 1) {
      const MeterQuad& t = f.quads[bar];
      EXPECT_EQ(t.bottom, scaled(c.to));
      EXPECT_EQ(t.top, prev.prev_v);
      EXPECT_EQ(t.bottomColor, c.hotTrail ? hot(c.to) : cool(c.to));
      EXPECT_EQ(t.topColor, c.hotTrail ? hot(c.from) : cool(c.from));
    }
  }
}

TEST(MeterFrame, TrailCoolRampIsNotLimitedToThreshold) {
  // prev_v just under the threshold's height but a magnitude above it: the
  // cool trail takes both magnitudes unlimited.
  const MeterPrevious prev{0.6f, 0.9f};
  const MeterFrame f = meterFrame(0.3f, prev);
  ASSERT_EQ(f.count, 2u);
  EXPECT_EQ(f.quads[1].topColor, cool(0.9f));
}

TEST(MeterFrame, FirstFrameWithoutResetTrailsUpToTheMiddle) {
  // The default state has height 0, the middle of the view. 0.25 reaches only -0.49, so this
  // counts as a fall although the magnitude rose from 0: heights decide whether a trail is drawn.
  const MeterFrame f = meterFrame(0.25f, MeterPrevious{});
  ASSERT_EQ(f.count, 2u);
  EXPECT_EQ(f.quads[1].bottom, scaled(0.25f));
  EXPECT_EQ(f.quads[1].top, 0.0f);
  EXPECT_EQ(f.quads[1].topColor, cool(0.0f));
}

TEST(MeterFrame, AfterResetNextFrameHasNoTrail) {
  // Silence has the lowest top, -0.98, so a reset state any higher than that would show up here as
  // a trail.
  const MeterFrame f = meterFrame(0.0f, resetMeterPrevious());
  EXPECT_EQ(f.count, 1u);
}

}  // namespace
}  // namespace qelp
