// SPDX-License-Identifier: MIT
#pragma once
// One frame of the level meter as plain data: the bar, its hot part and the
// fall trail as at most four vertical gradient quads. The view only emits
// them, so the geometry and colours can be checked without a GPU.
//
// Coordinates are the view's normalised drawing coordinates: x from -1 (left)
// to +1 (right), y from -1 (bottom) to +1 (top). Every quad spans x -0.5 .. 0.5.

#include <array>
#include <cstddef>

namespace qelp {

struct MeterColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  friend bool operator==(const MeterColor&, const MeterColor&) = default;
};

// Drawn as (-0.5, bottom) and (0.5, bottom) in bottomColor, then (0.5, top)
// and (-0.5, top) in topColor; with smooth shading a vertical gradient.
struct MeterQuad {
  float bottom = 0.0f;
  MeterColor bottomColor;
  float top = 0.0f;
  MeterColor topColor;
  float alpha = 1.0f;
};

inline constexpr float kMeterLeft = -0.5f;
inline constexpr float kMeterRight = 0.5f;
inline constexpr float kMeterBottom = -0.98f;
// 1/sqrt(2): the level above which the bar turns hot. Compared in double
// precision; as a vertex coordinate it is its float value.
inline constexpr double kMeterHot = 0.7071067811865475;
inline constexpr float kMeterHotY = static_cast<float>(kMeterHot);
inline constexpr float kMeterBarAlpha = 1.0f;
inline constexpr float kMeterTrailAlpha = 0.6f;

MeterColor meterBaseColor();
MeterColor meterHotBaseColor();
MeterColor meterBoundaryColor();  // cool(0.70710677)
MeterColor cool(float c);
MeterColor hot(float c);

// Maps a value in place to the y of the bar's top: -0.98 + 1.96·|value|,
// in two steps each rounded to single precision.
void scaleLinear(float* p);

// What was drawn last: the bar's top and the magnitude it showed.
struct MeterPrevious {
  float prev_v = 0.0f;
  float prev_cv = 0.0f;
};

// The empty bar: prev_cv 0, prev_v scaleLinear(0) = -0.98.
MeterPrevious resetMeterPrevious();

struct MeterFrame {
  std::array<MeterQuad, 4> quads{};
  size_t count = 0;
  MeterPrevious next;  // what the frame leaves as the previous frame
};

// The quads of one frame for value v after the frame described by previous.
MeterFrame meterFrame(float v, MeterPrevious previous);

}  // namespace qelp
