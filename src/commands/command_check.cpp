// SPDX-License-Identifier: MIT
#include "commands/command_check.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "dsp/gain.h"
#include "dsp/phase_modulation.h"
#include "dsp/resampler.h"

namespace qelp {
namespace {

Checked runs(const Command& params) {
  return Checked{Verdict::run, {}, {}, params};
}
Checked nothing(const Command& params) {
  return Checked{Verdict::nothing, {}, {}, params};
}
Checked refused(const Command& params, std::string why) {
  return Checked{Verdict::refused, std::move(why), {}, params};
}

// A number as a message shows it, the same in every locale.
std::string shortest(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

bool rateKnown(double R) {
  return std::isfinite(R) && R > 0.0;
}

// The entries of the three modulations. A carrier or index that is not a
// number passes here and is refused by the sound check, as the kernels
// cannot take it either.
std::optional<std::string> modulationEntryRefusal(float carrier, float index) {
  if (carrier <= 0.0f) return kCarrierNotAboveZero;
  if (index < 0.0f) return kNegativeIndex;
  return std::nullopt;
}

float holdEnvelope(float rate, std::vector<HeldEntry>& held) {
  if (rate < 4.0f) {
    rate = 4.0f;
    held.push_back({"envelope rate", rate});
  }
  if (rate > 32.0f) {
    rate = 32.0f;
    held.push_back({"envelope rate", rate});
  }
  return rate;
}

HdParams holdHd(HdParams entries, std::vector<HeldEntry>& held) {
  if (entries.hpfSlope > 0.998) {
    entries.hpfSlope = 0.998;
    held.push_back({"slope", entries.hpfSlope});
  }
  if (entries.hpfSlope < 0.6) {
    entries.hpfSlope = 0.6;
    held.push_back({"slope", entries.hpfSlope});
  }
  if (entries.hpfAttack < 100) {
    entries.hpfAttack = 100;
    held.push_back({"attack", static_cast<double>(entries.hpfAttack)});
  }
  if (entries.hpfAttack > 1000) {
    entries.hpfAttack = 1000;
    held.push_back({"attack", static_cast<double>(entries.hpfAttack)});
  }
  if (entries.knee < 0.0f) {
    entries.knee = 0.0f;
    held.push_back({"knee", entries.knee});
  }
  if (entries.knee > 1.0f) {
    entries.knee = 1.0f;
    held.push_back({"knee", entries.knee});
  }
  if (static_cast<double>(entries.comp) < 0.2) {
    entries.comp = 0.2f;
    held.push_back({"compression", entries.comp});
  }
  if (entries.comp > 1.0f) {
    entries.comp = 1.0f;
    held.push_back({"compression", entries.comp});
  }
  return entries;
}

// Held at both ends; a NaN passes and is refused with the sound.
float holdLevel(GainMode mode, float value, std::vector<HeldEntry>& held) {
  const LevelRange range = levelRange(mode);
  if (value < range.lowest) {
    value = range.lowest;
    held.push_back({range.entry, value});
  }
  if (value > range.highest) {
    value = range.highest;
    held.push_back({range.entry, value});
  }
  return value;
}

// Entries.

Checked entriesOf(const ResampleParams& p) {
  return runs(p);
}  // the limits need the sound

Checked entriesOf(const AmParams& p) {
  if (auto why = modulationEntryRefusal(p.carrier, p.index)) return refused(p, *why);
  return runs(p);
}

Checked entriesOf(const SidebandParams& p) {
  if (auto why = modulationEntryRefusal(p.carrier, p.index)) return refused(p, *why);
  return runs(p);
}

Checked entriesOf(const PmParams& p) {
  std::vector<HeldEntry> held;
  PmParams used = p;
  used.envRate = holdEnvelope(p.envRate, held);
  Checked checked = runs(used);
  if (auto why = modulationEntryRefusal(p.carrier, p.index)) checked = refused(used, *why);
  checked.held = std::move(held);
  return checked;
}

Checked entriesOf(const HdParams& p) {
  std::vector<HeldEntry> held;
  const HdParams used = holdHd(p, held);
  Checked checked = used.two || used.four ? runs(used) : nothing(used);
  checked.held = std::move(held);
  return checked;
}

Checked entriesOf(const GainParams& p) {
  std::vector<HeldEntry> held;
  const GainParams used{p.mode, holdLevel(p.mode, p.value, held)};
  Checked checked = runs(used);
  checked.held = std::move(held);
  return checked;
}

Checked entriesOf(const RevertParams& p) {
  return runs(p);
}

// The sound.

Checked soundOf(const ResampleParams& p, int64_t length, double R) {
  switch (checkResampleLimits(length, p.factor)) {
    case ResampleLimit::ok:
      break;
    case ResampleLimit::empty:
      return nothing(p);
    case ResampleLimit::tooFewSamples:
      return refused(p, "Resampling needs a sound of at least 4 samples.");
    case ResampleLimit::badFactor:
      return refused(p, "The resampling factor must be a number above 0.");
    case ResampleLimit::tooShort:
      return refused(p,
                     "The resampling factor is too small for this sound: nothing would be left.");
    case ResampleLimit::tooLong:
      return refused(p, "The resampled sound would be too long.");
  }
  if (!rateKnown(R)) return refused(p, kNoRate);
  return runs(p);
}

template <typename Modulation>
Checked modulationSound(const Modulation& p, int64_t length, double R) {
  if (!std::isfinite(p.carrier) || !std::isfinite(p.index)) {
    return refused(p, kModulationNotNumbers);
  }
  if (length == 0) return nothing(p);
  if (!rateKnown(R)) return refused(p, kNoRate);
  return runs(p);
}

Checked soundOf(const AmParams& p, int64_t length, double R) {
  return modulationSound(p, length, R);
}

Checked soundOf(const SidebandParams& p, int64_t length, double R) {
  return modulationSound(p, length, R);
}

Checked soundOf(const PmParams& p, int64_t length, double R) {
  Checked checked = modulationSound(p, length, R);
  if (!checked.runs()) return checked;
  if (envelopeSegmentLength(R, p.envRate) < 1) {
    // One envelope point every R / envRate samples: with a good envelope rate
    // that is less than one sample only when the run's rate is that low.
    if (!(p.envRate >= 4.0f && p.envRate <= 32.0f)) {
      return refused(p, "The envelope rate must be a number from 4 to 32 Hz.");
    }
    return refused(p, "The rate of " + shortest(R) + " Hz is too low for an envelope rate of " +
                          shortest(static_cast<double>(p.envRate)) + " Hz.");
  }
  // One envelope point per segment, and the segment that holds the last
  // sample is silent: a sound no longer than one segment would become
  // silence.
  const int64_t segment = envelopeSegmentLength(R, p.envRate);
  if (length <= segment) {
    return refused(p, "The sound is too short for an envelope rate of " +
                          shortest(static_cast<double>(p.envRate)) + " Hz: it needs more than " +
                          std::to_string(segment) + " samples.");
  }
  return checked;
}

Checked soundOf(const HdParams& p, int64_t length, double) {
  if (!std::isfinite(p.hpfSlope) || !std::isfinite(p.mix) || !std::isfinite(p.knee) ||
      !std::isfinite(p.comp)) {
    return refused(p, "The slope, mix, knee and compression must be numbers.");
  }
  if (length == 0) return nothing(p);
  return runs(p);
}

// What needs the samples (a silent sound, a level beyond the floats, a
// loudness the gates cannot measure) is the computation's to refuse.
Checked soundOf(const GainParams& p, int64_t length, double R) {
  if (!std::isfinite(p.value)) return refused(p, kLevelNotANumber);
  if (length == 0) return nothing(p);
  if (p.mode == GainMode::loudness && !loudnessRateSupported(R)) {
    return refused(p, "The loudness cannot be measured at a rate of " + shortest(R) + " Hz.");
  }
  return runs(p);
}

// A revert needs a snapshot, which the commit looks at: nothing to check here.
Checked soundOf(const RevertParams& p, int64_t, double) {
  return runs(p);
}

}  // namespace

LevelRange levelRange(GainMode mode) {
  switch (mode) {
    case GainMode::gain:
      return {-96.0f, 96.0f, "gain"};
    case GainMode::peak:
      return {-96.0f, 0.0f, "peak"};
    case GainMode::loudness:
      return {-70.0f, 0.0f, "loudness"};
  }
  return {0.0f, 0.0f, "level"};
}

Checked checkEntries(const Command& command) {
  return std::visit([](const auto& p) { return entriesOf(p); }, command);
}

Checked checkSound(const Command& params, int64_t length, double R) {
  return std::visit([&](const auto& p) { return soundOf(p, length, R); }, params);
}

Checked check(const Command& command, int64_t length, double R) {
  Checked entries = checkEntries(command);
  if (!entries.runs()) return entries;
  Checked sound = checkSound(entries.params, length, R);
  sound.held = std::move(entries.held);
  return sound;
}

}  // namespace qelp
