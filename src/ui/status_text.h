// SPDX-License-Identifier: MIT
#pragma once
// The window's status line, as text: what the buffer holds, in the words and
// numbers a user reads. No Qt, and no locale: the same text everywhere.
//
//   tone.caf · 1 440 000 samples, 0:30.000 · 48000 Hz · peak -0.8 dBFS · normalized ·
//   after Upper sideband 300 Hz, index 1
//   take.raw · ... · peak +13.1 dBFS, 4 210 samples clip · ...

#include <cstdint>
#include <optional>
#include <string>

#include "ui/sound_history.h"

namespace qelp {

struct SoundFacts {
  SoundIdentity identity;
  int64_t samples = 0;
  double rate = 0.0;          // Hz
  std::optional<float> peak;  // the largest magnitude; none until it is known
  int64_t clipped = 0;        // samples beyond ±1 (counted when the peak is above 1)
};

// "1 440 000": groups of three digits apart.
std::string groupedCount(int64_t count);
// "0:30.000", "12:03.250", "1:02:03.000": the length to the nearest millisecond.
std::string durationText(int64_t samples, double rate);
// "48000 Hz", "44100.5 Hz": the shortest text that reads back as the rate.
std::string rateText(double rate);
// "peak -0.8 dBFS", "peak -inf dBFS" for silence, "peak …" while unknown;
// above full scale with its sign, "peak +13.1 dBFS".
std::string peakText(std::optional<float> peak);
// "peak +13.1 dBFS, 4 210 samples clip" when samples lie beyond ±1, else peakText.
std::string levelText(std::optional<float> peak, int64_t clipped);
// The level is one to warn about: a peak above full scale.
bool levelClips(const SoundFacts& facts);
// The whole line; "no sound" when there is none.
std::string soundStatusText(const SoundFacts& facts);

}  // namespace qelp
