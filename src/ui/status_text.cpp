// SPDX-License-Identifier: MIT
#include "ui/status_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qelp {
namespace {

// Turns the facts about a sound into the status line a user reads. Small formatters each make one
// piece (count, duration, rate, level), and soundStatusText joins them with this separator. They
// keep no state, so the same facts give the same text, and a value that cannot be shown becomes
// "?" or a fixed phrase.
constexpr const char* kSeparator = " · ";

template <typename T, typename... Format>
std::string numberText(T value, Format... format) {
  std::array<char, 64> text{};
  // to_chars ignores the locale and writes no terminator, so the string is cut at `end`.
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, format...);
  if (error != std::errc()) return "?";
  return std::string(text.data(), end);
}

}  // namespace

std::string groupedCount(int64_t count) {
  const std::string digits = std::to_string(count < 0 ? -count : count);
  std::string out = count < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in where the digits still to come are a multiple of three: 1440000 breaks at i
    // = 1 (six left) and i = 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string durationText(int64_t samples, double rate) {
  // Written as a negation so that a NaN rate is caught too.
  if (!(rate > 0.0)) return "?";
  // Rounded once, before the split, so that the carry reaches every field: 2,879,999 samples at
  // 48000 Hz are 59,999.98 ms, shown as 1:00.000 and not 0:60.000.
  const auto ms = static_cast<int64_t>(std::llround(static_cast<double>(samples) * 1000.0 / rate));
  const int64_t hours = ms / 3'600'000;
  const int64_t minutes = ms / 60'000 % 60;
  const int64_t seconds = ms / 1000 % 60;
  const int64_t millis = ms % 1000;
  std::array<char, 48> text{};
  if (hours > 0) {
    std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(hours), static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(millis));
  } else {
    std::snprintf(text.data(), text.size(), "%lld:%02lld.%03lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(millis));
  }
  return text.data();
}

std::string rateText(double rate) {
  return numberText(rate) + " Hz";
}

std::string peakText(std::optional<float> peak) {
  if (!peak) return "peak …";
  if (!(*peak > 0.0f)) return "peak -inf dBFS";
  const double db = 20.0 * std::log10(static_cast<double>(*peak));
  // Rounded to a tenth; a value that rounds to zero from below is shown as 0.0.
  const double tenth = std::round(db * 10.0) / 10.0;
  // Above full scale the sign says so, even when it rounds to +0.0.
  const std::string sign = *peak > 1.0f ? "+" : "";
  // Negative zero compares equal to 0.0 and is replaced, or it would print its minus sign: a peak
  // of 0.998 (-0.017 dB) reads "0.0", while 1.001 reads "+0.0".
  return "peak " + sign + numberText(tenth == 0.0 ? 0.0 : tenth, std::chars_format::fixed, 1) +
         " dBFS";
}

std::string levelText(std::optional<float> peak, int64_t clipped) {
  std::string text = peakText(peak);
  if (clipped > 0) {
    text += ", " + groupedCount(clipped) + (clipped == 1 ? " sample clips" : " samples clip");
  }
  return text;
}

bool levelClips(const SoundFacts& facts) {
  // Goes by the peak, not the clipped count; an unknown peak gives no warning.
  return facts.peak && *facts.peak > 1.0f && facts.samples > 0;
}

std::string soundStatusText(const SoundFacts& facts) {
  // Zero samples count as no sound at any stage.
  if (facts.identity.stage == SoundIdentity::Stage::None || facts.samples == 0) return "no sound";
  std::string line = facts.identity.name.empty() ? "untitled" : facts.identity.name;
  line += kSeparator + groupedCount(facts.samples) +
          (facts.samples == 1 ? " sample, " : " samples, ") +
          durationText(facts.samples, facts.rate);
  line += kSeparator + rateText(facts.rate);
  line += kSeparator + levelText(facts.peak, facts.clipped);
  line += kSeparator;
  line += facts.identity.normalized ? "normalized" : "not normalized";
  line += kSeparator + facts.identity.holds();
  return line;
}

}  // namespace qelp
