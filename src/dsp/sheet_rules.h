#pragma once
// What the effect sheets accept, and how they hold entries to their ranges:
// the commands' entry rules (commands/command_check.h) as the window's sheets
// call them today.

#include <vector>

#include "commands/held_entry.h"
#include "dsp/operations.h"

namespace qelp {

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
