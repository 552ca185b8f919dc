// SPDX-License-Identifier: MIT
#pragma once
// The four buffer operations under their classic names, on the app state:
// each reads the published buffer and the rate, computes into fresh storage
// and publishes the result, through the commands (commands/*.h) on the
// calling thread. The window and qelp-batch call the commands themselves; the
// tests and benchmarks use these. The entries are the caller's to hold
// (commands/command_check.h) and the snapshot the caller's to take. An operation that
// cannot run on this buffer (out of its limits, or out of memory) changes
// nothing and says why.

#include <cstdint>

#include "core/app_state.h"
#include "core/op_result.h"
#include "dsp/harmonic.h"

namespace qelp {

// Checks the resampler's limits for factor r on the current buffer without
// running it: at least 4 samples, r a positive finite number, a new length of
// at least 1. Sheets call it before taking the snapshot.
OpResult canResample(const AppState& app, float r);

OpResult resampleBuffer(AppState& app, float r);
OpResult amBuffer(AppState& app, float carrier, float index);
OpResult ssbmBuffer(AppState& app, bool upper, float carrier, float index);
OpResult pmBuffer(AppState& app, float carrier, float index, float envRate);

OpResult hd(AppState& app, const HdParams& params);

}  // namespace qelp
