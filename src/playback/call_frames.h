// SPDX-License-Identifier: MIT
#pragma once
// How many frames a render call asks for. The fades, the idle calls and the
// device's buffers are all counted in calls, so a call lasts the same time at
// every rate: the chosen number of frames at 48 kHz (256 by default, about
// 5.3 ms), scaled with the rate. At very low rates a call is one frame,
// however long that lasts; at very high rates the count is held where devices
// still accept it.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qelp {

// The setting (qelp-batch --frames, the window's preference): frames per call
// at 48 kHz.
inline constexpr uint32_t kDefaultFramesAt48k = 256;
inline constexpr uint32_t kFewestFramesAt48k = 32;
inline constexpr uint32_t kMostFramesAt48k = 4096;
inline constexpr uint32_t kMostFramesPerCall = 8192;

inline bool framesSettingAllowed(int64_t framesAt48k) {
  return framesAt48k >= kFewestFramesAt48k && framesAt48k <= kMostFramesAt48k;
}

inline uint32_t framesPerCallAt(double rate, uint32_t framesAt48k = kDefaultFramesAt48k) {
  if (!(rate > 0.0)) return framesAt48k;
  const double frames = std::round(rate * (framesAt48k / 48000.0));
  return static_cast<uint32_t>(std::clamp(frames, 1.0, double{kMostFramesPerCall}));
}

}  // namespace qelp
