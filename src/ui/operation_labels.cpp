/*
 * Builds the status line's text for an operation from the values it ran with. Each label puts its
 * numbers through labelNumber, so they are formatted alike, and adds fixed English words and units
 * around them. The functions keep no state and can be called in any order.
 */
#include "ui/operation_labels.h"

#include <array>
#include <charconv>

namespace qelp {

std::string labelNumber(float value) {
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return "?";
  return std::string(text.data(), end);
}

std::string resampleLabel(float factor) {
  return "Resample, factor " + labelNumber(factor);
}

// Only segments 1 and 2 name a sideband; other values read as plain amplitude modulation.
std::string amLabel(int segment, float carrier, float index) {
  const char* name = segment == 1   ? "Lower sideband "
                     : segment == 2 ? "Upper sideband "
                                    : "Amplitude modulation ";
  return name + labelNumber(carrier) + " Hz, index " + labelNumber(index);
}

std::string pmLabel(float carrier, float index, float envelopeRate) {
  return "Phase modulation " + labelNumber(carrier) + " Hz, index " + labelNumber(index) +
         ", envelope " + labelNumber(envelopeRate) + " Hz";
}

// The fourth flag only counts when second is set: both give "2+4", second alone "2", and the rest
// "4".
std::string hdLabel(bool second, bool fourth, float mix) {
  const char* harmonics = second && fourth ? "2+4" : second ? "2" : "4";
  return std::string("Harmonic distortion ") + harmonics + ", mix " + labelNumber(mix);
}

}  // namespace qelp
