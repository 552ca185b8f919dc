// SPDX-License-Identifier: MIT
#pragma once
// The user's commands, each with its parameters as the user gave them (before
// any entry is held to its range). A command is one value: the window's sheets
// and qelp-batch's steps build one and hand it to the same check, compute and
// commit.

#include <variant>

#include "dsp/gain.h"
#include "dsp/harmonic.h"

namespace qelp {

struct ResampleParams {
  float factor = 1.0f;  // new density / old density
};

struct AmParams {
  float carrier = 0.0f;  // Hz, above 0
  float index = 0.0f;    // 0 or more
};

struct SidebandParams {
  bool upper = true;  // upper sideband; false: lower
  float carrier = 0.0f;
  float index = 0.0f;
};

struct PmParams {
  float carrier = 0.0f;
  float index = 0.0f;
  float envRate = 16.0f;  // Hz, held to 4 .. 32
};

using HdCommandParams = HdParams;  // entries held to their ranges by the check

struct GainParams {
  GainMode mode = GainMode::gain;
  float value = 0.0f;  // dB (gain), dBFS (peak) or LUFS (loudness), held to its range
};

struct RevertParams {};

using Command = std::variant<ResampleParams, AmParams, SidebandParams, PmParams, HdCommandParams,
                             GainParams, RevertParams>;

}  // namespace qelp
