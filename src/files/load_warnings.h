// SPDX-License-Identifier: MIT
#pragma once
// What a load that went through tells the user about samples it could not
// keep as stored, in the words the readers share.

#include <cstdint>
#include <span>
#include <string>

namespace qelp {

// "the last 3 bytes of the data are not a whole frame and were ignored";
// empty for none.
std::string strayBytesWarning(uint64_t bytes);

// "2 samples were not finite numbers and were set to 0"; empty for none.
std::string nonFiniteWarning(uint64_t samples);

// Sets every sample that is not a finite number to 0.0 and returns how many
// there were; the others keep their bits.
uint64_t zeroNonFinite(std::span<float> samples);

// The parts that are not empty, joined with "; ".
std::string joinWarnings(const std::string& a, const std::string& b);

}  // namespace qelp
