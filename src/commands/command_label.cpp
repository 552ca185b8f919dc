// SPDX-License-Identifier: MIT
#include "commands/command_label.h"

#include <charconv>
#include <system_error>

namespace qelp {
namespace {

// Builds status-line text: commandLabel visits the variant, the matching labelOf overload picks
// the wording, and numbers go through shortestNumber into one std::to_chars call, which ignores
// the locale. The functions keep no state and return fresh strings. A type added to Command needs
// its own labelOf overload, or the visit does not compile.
template <typename T>
std::string shortestOf(T value) {
  char text[64];
  // to_chars writes no terminating zero, so the string is built from the range up to end.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string modulation(const char* name, float carrier, float index) {
  return std::string(name) + " " + shortestNumber(carrier) + " Hz, index " + shortestNumber(index);
}

std::string labelOf(const ResampleParams& p) {
  return "Resample \u00d7" + shortestNumber(p.factor);
}
std::string labelOf(const AmParams& p) {
  return modulation("Amplitude modulation", p.carrier, p.index);
}
std::string labelOf(const SidebandParams& p) {
  return modulation(p.upper ? "Upper sideband" : "Lower sideband", p.carrier, p.index);
}
std::string labelOf(const PmParams& p) {
  return modulation("Phase modulation", p.carrier, p.index) + ", envelope " +
         shortestNumber(p.envRate) + " Hz";
}
std::string labelOf(const HdParams& p) {
  const char* harmonics = p.two && p.four ? "2+4" : p.two ? "2" : p.four ? "4" : "none";
  return std::string("Harmonic distortion ") + harmonics;
}
std::string labelOf(const GainParams& p) {
  const float value = p.value == 0.0f ? 0.0f : p.value;  // "0", never "-0"
  switch (p.mode) {
    case GainMode::gain:
      // to_chars writes a minus but no plus, so the plus is added here: 3 gives "Gain +3 dB", -6
      // "Gain -6 dB", 0 "Gain 0 dB".
      return "Gain " + std::string(value > 0.0f ? "+" : "") + shortestNumber(value) + " dB";
    case GainMode::peak:
      return "Normalize to " + shortestNumber(value) + " dBFS";
    case GainMode::loudness:
      return "Loudness " + shortestNumber(value) + " LUFS";
  }
  return "Gain";
}
std::string labelOf(const RevertParams&) {
  return "Revert";
}

}  // namespace

std::string shortestNumber(float value) {
  return shortestOf(value);
}
std::string shortestNumber(double value) {
  return shortestOf(value);
}

std::string commandLabel(const Command& params) {
  return std::visit([](const auto& p) { return labelOf(p); }, params);
}

// Narrowing to float keeps the text short: 0.1f widened to double would print as
// 0.10000000149011612, as a float it prints as 0.1.
std::string heldEntryText(const HeldEntry& held) {
  // Every held value is a float entry's or an exact small number.
  return held.entry + " held to " + shortestNumber(static_cast<float>(held.value));
}

}  // namespace qelp
