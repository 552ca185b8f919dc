#pragma once
// How many frames a render call asks for. The fades, the idle calls and the
// device's buffers are all counted in calls, so a call lasts the same time at
// every rate: 512 frames at 48 kHz (about 10.7 ms). At very low rates a call
// is one frame, however long that lasts; at very high rates the count is held
// where devices still accept it.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qelp {

inline constexpr uint32_t kFramesPerCallAt48k = 512;
inline constexpr uint32_t kMostFramesPerCall = 8192;

inline uint32_t framesPerCallAt(double rate) {
  if (!(rate > 0.0)) return kFramesPerCallAt48k;
  const double frames = std::round(rate * (kFramesPerCallAt48k / 48000.0));
  return static_cast<uint32_t>(std::clamp(frames, 1.0, double{kMostFramesPerCall}));
}

}  // namespace qelp
