#pragma once
// What the effect sheets accept, and how they hold entries to their ranges.
// The window's sheets and qelp-batch's steps both apply these rules.

#include <string>
#include <vector>

#include "dsp/operations.h"

namespace qelp {

// An entry that was held to its range: the entry's name and the value used,
// as it is written back into its field.
struct HeldEntry {
  std::string entry;
  double value;
};

// AM and FM sheets: the operation runs only with a carrier above 0 and an
// index of 0 or more.
bool modulationEntriesValid(float carrier, float index);

// FM sheet: the envelope rate held to 4 .. 32 Hz (entry name "envelope rate").
float holdEnvelopeRate(float rate, std::vector<HeldEntry>& held);

// HD sheet: the attack (100 .. 1000), slope (0.6 .. 0.998), knee (0 .. 1) and
// compression (0.2 .. 1) held in the sheet's order; entry names "attack",
// "slope", "knee", "compression". The rest passes unchanged.
HdParams holdHdEntries(HdParams entries, std::vector<HeldEntry>& held);

}  // namespace qelp
