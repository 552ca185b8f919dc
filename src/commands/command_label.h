// SPDX-License-Identifier: MIT
#pragma once
// How a command is named in the status line ("after Upper sideband 300 Hz,
// index 1"): its name and its parameters, numbers in their shortest form
// with '.' as the decimal point in every locale.

#include <string>

#include "commands/command_params.h"
#include "commands/held_entry.h"

namespace qelp {

// "Resample ×2", "Amplitude modulation 300 Hz, index 0.5", "Upper sideband
// 300 Hz, index 1", "Lower sideband ...", "Phase modulation 100 Hz, index 1,
// envelope 10 Hz", "Harmonic distortion 2+4", "Gain +3 dB", "Normalize to
// -0.1 dBFS", "Loudness -23 LUFS", "Revert". Give it the held
// parameters (Checked::params) to name what actually ran.
std::string commandLabel(const Command& params);

// "envelope rate held to 32": one held entry as the status line says it.
std::string heldEntryText(const HeldEntry& held);

// The shortest text that reads back as the same float.
std::string shortestNumber(float value);
std::string shortestNumber(double value);

}  // namespace qelp
