// SPDX-License-Identifier: MIT
#pragma once
// What a command checks before anything is taken or computed: its entries
// (refused with the user's reason, or held to their ranges with what they
// became), then whether it can run on this sound (its length, the rate).
//
// Pure: runs on any thread and reads only its arguments.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_params.h"
#include "commands/held_entry.h"
#include "core/op_result.h"

namespace qelp {

enum class Verdict {
  run,      // compute with `params`
  nothing,  // the command leaves the sound and the snapshot as they are (no
            // sound, no harmonic chosen): not an error, nothing to say
  refused,  // `reason` says why; nothing changes
};

struct Checked {
  Verdict verdict = Verdict::run;
  std::string reason;           // refused: the text the user reads
  std::vector<HeldEntry> held;  // entries held to their range, in the sheet's order
  Command params;               // with the held values: what compute takes

  bool runs() const { return verdict == Verdict::run; }
  // done unless refused.
  OpResult result() const {
    return verdict == Verdict::refused ? OpResult::refused(reason) : OpResult::done();
  }
};

// The entry rules alone: held entries and refused entries, whatever the sound.
// verdict is run unless an entry is refused or the command has nothing to do
// whatever the sound (harmonic distortion with no harmonic).
Checked checkEntries(const Command& command);

// The limits of the sound alone, for parameters whose entries were checked:
// `length` samples at rate R. verdict nothing for an empty sound.
Checked checkSound(const Command& params, int64_t length, double R);

// checkEntries, then checkSound on the held parameters; the held entries are
// kept whatever the verdict.
Checked check(const Command& command, int64_t length, double R);

// The reasons a check gives, for the tests and the front ends' own wording.
inline const char* const kNoRate = "The sample rate is not known.";
inline const char* const kCarrierNotAboveZero =
    "The carrier frequency must be a number above 0 Hz.";
inline const char* const kNegativeIndex = "The index must be a number of 0 or more.";
inline const char* const kModulationNotNumbers =
    "The carrier frequency and the index must be numbers.";
inline const char* const kLevelNotANumber = "The level must be a number.";

// The ranges a gain's level is held to, per mode: a gain in dB, a peak in
// dBFS (a normalize never clips), an integrated loudness in LUFS (from the
// absolute gate of the measurement up).
struct LevelRange {
  float lowest;
  float highest;
  const char* entry;  // as a held entry names it
};
LevelRange levelRange(GainMode mode);

}  // namespace qelp
