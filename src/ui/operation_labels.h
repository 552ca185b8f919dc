#pragma once
// The names the status line gives the sheets' operations, from the values
// the operation ran with: "Upper sideband 300 Hz, index 1". Kept in one place
// so that a layer of commands, each with its own label, can take it over.

#include <string>

namespace qelp {

// The shortest text that reads back as the value ("300", "0.5", "1e+39").
std::string labelNumber(float value);

std::string resampleLabel(float factor);  // "Resample, factor 2"
// segment as the AM sheet numbers it: 0 amplitude modulation, 1 lower, 2 upper sideband.
std::string amLabel(int segment, float carrier, float index);
std::string pmLabel(float carrier, float index, float envelopeRate);
std::string hdLabel(bool second, bool fourth, float mix);  // "Harmonic distortion 2+4, mix 0.5"

}  // namespace qelp
