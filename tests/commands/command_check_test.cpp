// SPDX-License-Identifier: MIT
#include "commands/command_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/command_label.h"
#include "commands/gain_levels.h"
#include "core/number_text.h"

namespace qelp {
namespace {

// Longer than one envelope segment at 4 Hz (11025 samples at 44100 Hz), the
// least a phase modulation runs on.
constexpr int64_t kLongEnough = 20000;

// Switches the two flags and leaves the other fields at their defaults, so a test changes just the
// entry it is about.
HdParams hdWith(bool two, bool four) {
  HdParams p;
  p.two = two;
  p.four = four;
  return p;
}

// Every refusal with the text the user reads: entries first, then the sound.
TEST(CommandCheck, RefusalsSayWhy) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    Command command;
    int64_t length;
    double R;
    // Compared with the whole reason, not searched for in it, so a change of wording in the check
    // has to be made here as well.
    std::string says;
  };
  // Each row is meant to fail for one reason. Factor 0.001 on 100 samples leaves about a tenth of
  // a sample, so nothing remains. 3e38 still fits a float, so it passes as a number and is refused
  // for the length it would give. In "pm rate too low" the envelope rate of 10 lies within 4 to
  // 32, which leaves the 8 Hz rate as the cause.
  const std::vector<Case> cases = {
      {"factor 0", ResampleParams{0.0f}, 100, 44100.0,
       "The resampling factor must be a number above 0."},
      {"factor nan", ResampleParams{nan}, 100, 44100.0,
       "The resampling factor must be a number above 0."},
      {"3 samples", ResampleParams{2.0f}, 3, 44100.0,
       "Resampling needs a sound of at least 4 samples."},
      {"factor tiny", ResampleParams{0.001f}, 100, 44100.0,
       "The resampling factor is too small for this sound: nothing would be left."},
      {"factor huge", ResampleParams{3e38f}, 100, 44100.0,
       "The resampled sound would be too long."},
      {"resample no rate", ResampleParams{2.0f}, 100, 0.0, kNoRate},
      {"am carrier 0", AmParams{0.0f, 0.5f}, 100, 44100.0, kCarrierNotAboveZero},
      {"am carrier -5", AmParams{-5.0f, 0.5f}, 100, 44100.0, kCarrierNotAboveZero},
      {"am index -1", AmParams{300.0f, -1.0f}, 100, 44100.0, kNegativeIndex},
      {"am nan", AmParams{nan, 0.5f}, 100, 44100.0, kModulationNotNumbers},
      {"am no rate", AmParams{300.0f, 0.5f}, 100, NAN, kNoRate},
      {"usb carrier 0", SidebandParams{true, 0.0f, 1.0f}, 100, 44100.0, kCarrierNotAboveZero},
      {"lsb index -1", SidebandParams{false, 300.0f, -1.0f}, 100, 44100.0, kNegativeIndex},
      {"lsb inf", SidebandParams{false, 300.0f, INFINITY}, 100, 44100.0, kModulationNotNumbers},
      {"pm carrier 0", PmParams{0.0f, 1.0f, 10.0f}, 100, 44100.0, kCarrierNotAboveZero},
      {"pm envelope nan", PmParams{100.0f, 1.0f, nan}, 100, 44100.0,
       "The envelope rate must be a number from 4 to 32 Hz."},
      {"pm rate too low", PmParams{100.0f, 1.0f, 10.0f}, 100, 8.0,
       "The rate of 8 Hz is too low for an envelope rate of 10 Hz."},
      {"hd slope nan",
       [] {
         // The lambda is called on the spot, so that one field can be changed inside the
         // initializer list.
         HdParams p = hdWith(true, false);
         p.mix = NAN;
         return p;
       }(),
       100, 44100.0, "The slope, mix, knee and compression must be numbers."},
  };
  for (const Case& c : cases) {
    const Checked checked = check(c.command, c.length, c.R);
    EXPECT_EQ(checked.verdict, Verdict::refused) << c.what;
    EXPECT_EQ(checked.reason, c.says) << c.what;
    // A refusal must also reach a caller who looks at the result alone, with the same text as the
    // reason.
    EXPECT_FALSE(checked.result().ok()) << c.what;
    EXPECT_EQ(checked.result().error, c.says) << c.what;
  }
}

// Held entries with what they became, in the sheet's order; the held values
// are what compute is given.
TEST(CommandCheck, HeldEntriesSayWhatTheyBecame) {
  struct Case {
    const char* what;
    Command command;
    std::vector<HeldEntry> held;
  };
  // Between them, wild and low push the four held entries past both ends of their ranges. Wild is
  // too high in attack and slope and too low in knee and compression; low is the reverse.
  HdParams wild = hdWith(true, true);
  wild.hpfAttack = 5000;
  wild.hpfSlope = 2.0;
  wild.knee = -1.0f;
  wild.comp = 0.0f;
  HdParams low = hdWith(false, true);
  low.hpfAttack = 10;
  low.hpfSlope = 0.1;
  low.knee = 3.0f;
  low.comp = 9.0f;
  // An envelope rate of 100 becomes 32 and 1 becomes 4, while 10 is in range and must leave the
  // list empty. The compression limit is written 0.2f because the held value is a float widened to
  // double, which is not equal to the double 0.2.
  const std::vector<Case> cases = {
      {"pm envelope 100", PmParams{100.0f, 1.0f, 100.0f}, {{"envelope rate", 32.0}}},
      {"pm envelope 1", PmParams{100.0f, 1.0f, 1.0f}, {{"envelope rate", 4.0}}},
      {"pm envelope 10", PmParams{100.0f, 1.0f, 10.0f}, {}},
      {"hd high",
       wild,
       {{"slope", 0.998}, {"attack", 1000.0}, {"knee", 0.0}, {"compression", 0.2f}}},
      {"hd low", low, {{"slope", 0.6}, {"attack", 100.0}, {"knee", 1.0}, {"compression", 1.0}}},
  };
  for (const Case& c : cases) {
    const Checked checked = check(c.command, kLongEnough, 44100.0);
    EXPECT_EQ(checked.verdict, Verdict::run) << c.what;
    // The sizes must agree before the loop indexes both lists; an extra or missing entry ends the
    // test here.
    ASSERT_EQ(checked.held.size(), c.held.size()) << c.what;
    for (size_t i = 0; i < c.held.size(); i++) {
      EXPECT_EQ(checked.held[i].entry, c.held[i].entry) << c.what;
      EXPECT_EQ(checked.held[i].value, c.held[i].value) << c.what;
    }
  }
  // The held list is what the user is told, params is what the computation receives. Both must
  // carry the limit, so params is looked at separately: 100 has to arrive as 32, and the four wild
  // values as their limits.
  const Checked pm = check(PmParams{100.0f, 1.0f, 100.0f}, kLongEnough, 44100.0);
  EXPECT_EQ(std::get<PmParams>(pm.params).envRate, 32.0f);
  const HdParams used = std::get<HdParams>(check(wild, 1000, 44100.0).params);
  EXPECT_EQ(used.hpfAttack, 1000);
  EXPECT_EQ(used.hpfSlope, 0.998);
  EXPECT_EQ(used.knee, 0.0f);
  EXPECT_EQ(used.comp, 0.2f);
}

// A refused carrier still says what the envelope rate became.
TEST(CommandCheck, HeldEntriesAreKeptWithARefusal) {
  // Two entries are wrong at once: the carrier of -1 is refused and the envelope rate of 100 is
  // held to 32. The refusal must not empty the held list.
  const Checked checked = check(PmParams{-1.0f, 1.0f, 100.0f}, 1000, 44100.0);
  EXPECT_EQ(checked.verdict, Verdict::refused);
  ASSERT_EQ(checked.held.size(), 1u);
  EXPECT_EQ(checked.held[0].value, 32.0);
}

// The same commands are checked on an empty sound and on a long one, so the length alone makes the
// difference. An empty sound gives a verdict of nothing, yet its result is ok: a front end must
// not show it as an error.
TEST(CommandCheck, NothingToDoIsNeitherARunNorARefusal) {
  for (const Command& command :
       {Command{ResampleParams{2.0f}}, Command{AmParams{300.0f, 0.5f}},
        Command{SidebandParams{true, 300.0f, 1.0f}}, Command{PmParams{100.0f, 1.0f, 10.0f}},
        Command{hdWith(true, false)}}) {
    const Checked empty = check(command, 0, 44100.0);
    EXPECT_EQ(empty.verdict, Verdict::nothing) << commandLabel(command);
    EXPECT_TRUE(empty.result().ok());
    EXPECT_EQ(check(command, kLongEnough, 44100.0).verdict, Verdict::run) << commandLabel(command);
  }
  // With neither harmonic switched on there is nothing to compute, even though the sound has 1000
  // samples.
  EXPECT_EQ(check(hdWith(false, false), 1000, 44100.0).verdict, Verdict::nothing);
  EXPECT_EQ(check(RevertParams{}, 1000, 44100.0).verdict, Verdict::run);
  for (GainMode mode : {GainMode::gain, GainMode::peak, GainMode::loudness}) {
    EXPECT_EQ(check(GainParams{mode, -1.0f}, 0, 44100.0).verdict, Verdict::nothing);
  }
}

// The level's boundaries: what a front end can read as a number is taken or
// held by the check; what it cannot is refused before the check (and a NaN
// that reached it anyway is refused there).
TEST(CommandCheck, GainLevelsAreTakenHeldOrRefused) {
  // The rows come from the shared level table, and each goes the way a typed level does: first
  // read as a number, then checked.
  for (const test::LevelCase& c : test::levelCases()) {
    const std::string what = std::string(test::modeName(c.mode)) + " '" + c.text + "'";
    const NumberRead<float> read = readWholeNumber<float>(c.text);
    if (c.outcome == test::LevelOutcome::refused) {
      EXPECT_NE(read.fault, NumberFault::none) << what;
      // The reader gave no number, so there is nothing to hand to the check.
      continue;
    }
    ASSERT_EQ(read.fault, NumberFault::none) << what;
    // One second of sound at 48000 Hz, a rate at which the loudness rows are not refused as they
    // are at 8 Hz below.
    const Checked checked = check(GainParams{c.mode, read.value}, 48000, 48000.0);
    // A held level still runs, just with the limit in place of what was typed; the verdict does
    // not tell held from taken, the held list does.
    EXPECT_EQ(checked.verdict, Verdict::run) << what;
    EXPECT_EQ(std::get<GainParams>(checked.params).value, c.used) << what;
    EXPECT_EQ(std::get<GainParams>(checked.params).mode, c.mode) << what;
    if (c.outcome == test::LevelOutcome::held) {
      ASSERT_EQ(checked.held.size(), 1u) << what;
      EXPECT_EQ(checked.held[0].entry, c.heldAs) << what;
      EXPECT_EQ(checked.held[0].value, static_cast<double>(c.used)) << what;
    } else {
      EXPECT_TRUE(checked.held.empty()) << what;
    }
  }
  // Built directly, without the reader, to show that the check itself also refuses a level that is
  // not a number.
  const Checked nan = check(GainParams{GainMode::peak, std::nanf("")}, 100, 44100.0);
  EXPECT_EQ(nan.verdict, Verdict::refused);
  EXPECT_EQ(nan.reason, kLevelNotANumber);
  const Checked slow = check(GainParams{GainMode::loudness, -23.0f}, 100, 8.0);
  EXPECT_EQ(slow.verdict, Verdict::refused);
  EXPECT_EQ(slow.reason, "The loudness cannot be measured at a rate of 8 Hz.");
  // Gain and normalize need no particular rate.
  EXPECT_EQ(check(GainParams{GainMode::peak, -1.0f}, 100, 8.0).verdict, Verdict::run);
}

// Floats must print as the user would type them: 0.1f as 0.1, not with the extra digits of its
// binary value. A gain above zero carries a plus sign, and -0.0f must come out as a plain 0
// without a sign. Peak and loudness levels show no plus.
TEST(CommandLabel, NamesTheCommandWithItsNumbersInShortestForm) {
  HdParams both = hdWith(true, true);
  const std::vector<std::pair<Command, std::string>> cases = {
      {ResampleParams{2.0f}, "Resample \u00d72"},
      {ResampleParams{0.1f}, "Resample \u00d70.1"},
      {AmParams{300.0f, 0.5f}, "Amplitude modulation 300 Hz, index 0.5"},
      {SidebandParams{true, 300.0f, 1.0f}, "Upper sideband 300 Hz, index 1"},
      {SidebandParams{false, 27.5f, 0.25f}, "Lower sideband 27.5 Hz, index 0.25"},
      {PmParams{100.0f, 1.0f, 10.0f}, "Phase modulation 100 Hz, index 1, envelope 10 Hz"},
      {both, "Harmonic distortion 2+4"},
      {hdWith(true, false), "Harmonic distortion 2"},
      {hdWith(false, true), "Harmonic distortion 4"},
      {GainParams{GainMode::gain, 3.0f}, "Gain +3 dB"},
      {GainParams{GainMode::gain, -6.5f}, "Gain -6.5 dB"},
      {GainParams{GainMode::gain, -0.0f}, "Gain 0 dB"},
      {GainParams{GainMode::peak, -0.1f}, "Normalize to -0.1 dBFS"},
      {GainParams{GainMode::peak, 0.0f}, "Normalize to 0 dBFS"},
      {GainParams{GainMode::loudness, -23.0f}, "Loudness -23 LUFS"},
      {RevertParams{}, "Revert"},
  };
  for (const auto& [command, label] : cases) EXPECT_EQ(commandLabel(command), label);
  EXPECT_EQ(heldEntryText({"envelope rate", 32.0}), "envelope rate held to 32");
  // 0.2f widened to double is about 0.200000003, yet the text must read 0.2.
  EXPECT_EQ(heldEntryText({"compression", 0.2f}), "compression held to 0.2");
}

}  // namespace
}  // namespace qelp
