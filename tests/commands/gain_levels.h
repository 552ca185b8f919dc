// SPDX-License-Identifier: MIT
#pragma once
// The boundary values of the Gain command's level, as a user types them into
// the sheet's field or onto qelp-batch's command line: each is taken as it
// stands, held to its mode's range, or refused before anything runs. The
// check's test, qelp-batch's test and the sheet's test all read this table.

#include <vector>

#include "dsp/gain.h"

namespace qelp::test {

enum class LevelOutcome { accepted, held, refused };

struct LevelCase {
  GainMode mode;
  const char* text;  // as typed
  LevelOutcome outcome;
  float used;           // accepted or held: the level that runs
  const char* heldAs;   // held: the entry's name
};

inline const std::vector<LevelCase>& levelCases() {
  using enum LevelOutcome;
  static const std::vector<LevelCase> cases = {
      {GainMode::gain, "0", accepted, 0.0f, nullptr},
      {GainMode::gain, "-96", accepted, -96.0f, nullptr},
      {GainMode::gain, "96", accepted, 96.0f, nullptr},
      {GainMode::gain, "3.5", accepted, 3.5f, nullptr},
      {GainMode::gain, "-96.5", held, -96.0f, "gain"},
      {GainMode::gain, "96.01", held, 96.0f, "gain"},
      {GainMode::gain, "1e30", held, 96.0f, "gain"},
      {GainMode::gain, "-3e38", held, -96.0f, "gain"},
      {GainMode::gain, "nan", refused, 0.0f, nullptr},
      {GainMode::gain, "inf", refused, 0.0f, nullptr},
      {GainMode::gain, "1e39", refused, 0.0f, nullptr},
      {GainMode::gain, "3dB", refused, 0.0f, nullptr},
      {GainMode::gain, "", refused, 0.0f, nullptr},
      {GainMode::peak, "0", accepted, 0.0f, nullptr},
      {GainMode::peak, "-0.1", accepted, -0.1f, nullptr},
      {GainMode::peak, "-96", accepted, -96.0f, nullptr},
      {GainMode::peak, "0.5", held, 0.0f, "peak"},
      {GainMode::peak, "-100", held, -96.0f, "peak"},
      {GainMode::peak, "-inf", refused, 0.0f, nullptr},
      {GainMode::peak, "-0.1x", refused, 0.0f, nullptr},
      {GainMode::loudness, "-23", accepted, -23.0f, nullptr},
      {GainMode::loudness, "-70", accepted, -70.0f, nullptr},
      {GainMode::loudness, "0", accepted, 0.0f, nullptr},
      {GainMode::loudness, "-71", held, -70.0f, "loudness"},
      {GainMode::loudness, "3", held, 0.0f, "loudness"},
      {GainMode::loudness, "NaN", refused, 0.0f, nullptr},
      {GainMode::loudness, "-23LUFS", refused, 0.0f, nullptr},
  };
  return cases;
}

inline const char* modeName(GainMode mode) {
  return mode == GainMode::gain ? "gain" : mode == GainMode::peak ? "peak" : "loudness";
}

}  // namespace qelp::test
