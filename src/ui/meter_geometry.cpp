// SPDX-License-Identifier: MIT
#include "ui/meter_geometry.h"

#include <cmath>

namespace qelp {
namespace {

// Each component is computed in double from single-precision inputs and then
// rounded once to single precision.
float component(double x) {
  return static_cast<float>(x);
}

// Appends at count with no bounds check, so meterFrame must stay within the four slots of quads:
// one or two quads for the bar, then none, one or two for the trail.
void add(MeterFrame& frame, float bottom, MeterColor bottomColor, float top, MeterColor topColor,
         float alpha) {
  frame.quads[frame.count++] = MeterQuad{bottom, bottomColor, top, topColor, alpha};
}

}  // namespace

MeterColor meterBaseColor() {
  return {0.0f, 0.3f, 0.3f};
}
MeterColor meterHotBaseColor() {
  return {0.7f, 0.5f, 0.2f};
}
// The same colour the bar's cool part ends in once the magnitude reaches the threshold, so a trail
// crossing it matches the bar there.
MeterColor meterBoundaryColor() {
  return cool(kMeterHotY);
}

MeterColor cool(float c) {
  const double x = c;
  return {c, component(0.5 + 0.15 * x), component(static_cast<double>(0.3f) - 0.3 * x)};
}

MeterColor hot(float c) {
  const double x = c;
  return {component(0.6 + 0.4 * x), component(0.5 - 0.5 * x),
          component(static_cast<double>(0.2f) + 0.1 * x)};
}

// The sign is lost in the second step. 0.5 becomes -0.49 and then 0, the middle of the view; 1 and
// -1 both end at 0.98. Nothing is clamped, so magnitudes above 1 land higher still.
void scaleLinear(float* p) {
  *p = static_cast<float>(static_cast<double>(*p) * -0.98);
  *p = static_cast<float>(-0.98 + 2.0 * std::fabs(static_cast<double>(*p)));
}

// Going through scaleLinear gives exactly the y that meterFrame computes for 0, so silence after a
// reset draws no trail.
MeterPrevious resetMeterPrevious() {
  float bottom = 0.0f;
  scaleLinear(&bottom);
  return {bottom, 0.0f};
}

MeterFrame meterFrame(float v, MeterPrevious previous) {
  MeterFrame frame;
  const float a = std::fabs(v);
  float y = v;
  scaleLinear(&y);

  // Position follows the height y, colour the magnitude a. For v = 0.9, y is 0.784: the cool part
  // stops at kMeterHotY and the hot part fills from there to 0.784.
  const float y1 = static_cast<double>(y) <= kMeterHot ? y : kMeterHotY;
  const float c = static_cast<double>(a) < kMeterHot ? a : kMeterHotY;

  add(frame, kMeterBottom, meterBaseColor(), y1, cool(c), kMeterBarAlpha);
  if (static_cast<double>(a) > kMeterHot) {
    add(frame, y1, meterHotBaseColor(), y, hot(a), kMeterBarAlpha);
  }

  const float prevV = previous.prev_v;
  // Only a falling level leaves a trail; a rising or steady one draws the bar alone.
  if (prevV > y) {
    const bool prevHot = static_cast<double>(prevV) > kMeterHot;
    const bool nowHot = static_cast<double>(y) > kMeterHot;
    if (prevHot && nowHot) {
      add(frame, y, hot(a), prevV, hot(previous.prev_cv), kMeterTrailAlpha);
    } else if (prevHot) {
      // The trail crosses the threshold: cool up to it, hot above it. The cool
      // ramp takes the magnitude unlimited here.
      add(frame, y, cool(a), kMeterHotY, meterBoundaryColor(), kMeterTrailAlpha);
      add(frame, kMeterHotY, meterHotBaseColor(), prevV, hot(previous.prev_cv), kMeterTrailAlpha);
    } else {
      add(frame, y, cool(a), prevV, cool(previous.prev_cv), kMeterTrailAlpha);
    }
  }

  // The caller hands this back as previous in the next call, so a trail reaches back one frame
  // only.
  frame.next = {y, a};
  return frame;
}

}  // namespace qelp
