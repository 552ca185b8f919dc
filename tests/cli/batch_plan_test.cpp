// SPDX-License-Identifier: MIT
#include "cli/batch_plan.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "cli/step_command.h"
#include "command_words.h"
#include "commands/command_check.h"
#include "commands/gain_levels.h"

namespace qelp::batch {
namespace {

// Turns whole command lines into a ParseResult with parseCommandLine and checks one of its two
// results: the plan with its options, files and steps, or the error text when there is no plan. No
// input file is opened, so names such as in.raw need not exist. The gain tests carry a parsed step
// further through commandOf and checkEntries, where out-of-range levels are held. The locale test
// changes process-wide state and has to put it back before it can fail; the other tests share
// nothing and can run in any order.
TEST(BatchPlan, ReadsOptionsFilesAndSteps) {
  const ParseResult r = parseCommandLine(words(
      "--rate 44100 --swap --normalize -v in.raw out.caf resample 2 usb 300 1 pm 5 0.5 8 "
      "hd 2+4 100 0.998 0.5 1 2 1 0.5 revert play 0.25 play"));
  // The plan is dereferenced from here on, so a refused line must end the test here and print its
  // error.
  ASSERT_TRUE(r.plan) << r.error;
  const Plan& p = *r.plan;
  EXPECT_EQ(p.rate, 44100.0);
  EXPECT_TRUE(p.swap && p.normalize && p.verbose);
  EXPECT_EQ(p.infile, "in.raw");
  EXPECT_EQ(p.outfile, "out.caf");
  // The line splits into resample, usb, pm, hd, revert, play 0.25 and play. A step that took one
  // word too many or too few would shift the ones after it and change this count.
  ASSERT_EQ(p.steps.size(), 7u);
  EXPECT_EQ(p.steps[0].kind, StepKind::Resample);
  EXPECT_EQ(p.steps[0].factor, 2.0f);
  EXPECT_EQ(p.steps[1].kind, StepKind::Usb);
  EXPECT_EQ(p.steps[1].carrier, 300.0f);
  // pm takes CARRIER, INDEX and ENVRATE in that order, so 8 is the envelope rate and 0.5 the
  // index.
  EXPECT_EQ(p.steps[2].envRate, 8.0f);
  // The words after hd are HARM, ATTACK, SLOPE, MIX, SCALE, HPMODE, KNEE and COMP. Here 2+4 sets
  // both harmonic flags and the fifth word, 1, sets scale.
  const HdParams& hd = p.steps[3].hd;
  EXPECT_TRUE(hd.two && hd.four && hd.scale);
  EXPECT_EQ(hd.hpfAttack, 100);
  // The slope is compared with a double, unlike the float entries around it. 0.998 has no exact
  // binary form, so a slope that had passed through float would differ from this value.
  EXPECT_EQ(hd.hpfSlope, 0.998);
  EXPECT_EQ(hd.mix, 0.5f);
  EXPECT_EQ(hd.hpMode, 2);
  EXPECT_EQ(hd.knee, 1.0f);
  EXPECT_EQ(hd.comp, 0.5f);
  EXPECT_EQ(p.steps[4].kind, StepKind::Revert);
  EXPECT_EQ(p.steps[5].seconds, 0.25);
  // A play without SECONDS leaves the value empty, which keeps it apart from a typed duration of
  // 0.
  EXPECT_FALSE(p.steps[6].seconds.has_value());
}

TEST(BatchPlan, GainSteps) {
  // DBFS is optional, so the parser has to look at the word after norm. In "norm norm -1" the
  // first norm meets a step name and takes the default, the second takes -1; "norm revert" again
  // takes the default.
  const ParseResult r =
      parseCommandLine(words("in out gain 3 norm norm -1 loudness -23 norm revert norm +0 play"));
  ASSERT_TRUE(r.plan) << r.error;
  const std::vector<Step>& s = r.plan->steps;
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[0].kind, StepKind::Gain);
  EXPECT_EQ(s[0].level, 3.0f);
  EXPECT_EQ(s[1].kind, StepKind::Norm);
  EXPECT_EQ(s[1].level, -0.1f) << "DBFS is optional";
  EXPECT_EQ(s[2].kind, StepKind::Norm);
  EXPECT_EQ(s[2].level, -1.0f);
  EXPECT_EQ(s[3].kind, StepKind::Loudness);
  EXPECT_EQ(s[3].level, -23.0f);
  EXPECT_EQ(s[4].level, -0.1f);
  EXPECT_EQ(s[5].kind, StepKind::Revert);
  // "+0" is read as a level. Were it treated like a missing one, this step would get -0.1 instead.
  EXPECT_EQ(s[6].level, 0.0f);
  EXPECT_EQ(s[7].kind, StepKind::Play);
  // The three steps share GainParams and differ in mode: norm becomes peak, while loudness and
  // gain keep their names. std::get throws if the command holds another parameter type, which also
  // fails the test.
  const std::optional<Command> norm = commandOf(s[1]);
  ASSERT_TRUE(norm);
  EXPECT_EQ(std::get<GainParams>(*norm).mode, GainMode::peak);
  EXPECT_EQ(std::get<GainParams>(*commandOf(s[3])).mode, GainMode::loudness);
  EXPECT_EQ(std::get<GainParams>(*commandOf(s[0])).mode, GainMode::gain);
}

// The level's boundaries as the sheet has them: a level that is no finite
// float is a usage error; one outside its range is held when the step runs.
TEST(BatchPlan, GainLevelsAreTakenHeldOrRefused) {
  for (const test::LevelCase& c : test::levelCases()) {
    // The table speaks of modes and the command line of step names; peak is the one whose word
    // differs, norm.
    const char* step = c.mode == GainMode::gain ? "gain" : c.mode == GainMode::peak ? "norm"
                                                                                    : "loudness";
    const std::string line = std::string("in out ") + step + " " + c.text;
    const ParseResult r = parseCommandLine(words(line));
    // A refused level must already fail in the parser. A held one must parse, because its limit is
    // applied later by checkEntries.
    if (c.outcome == test::LevelOutcome::refused) {
      EXPECT_FALSE(r.plan) << "accepted: " << line;
      EXPECT_FALSE(r.error.empty()) << line;
      continue;
    }
    ASSERT_TRUE(r.plan) << line << ": " << r.error;
    ASSERT_EQ(r.plan->steps.size(), 1u) << line;
    // The step is turned into the command and checked as an entry. For a held level the verdict is
    // still run, and the value to compare is the limit that replaced the typed number.
    const Checked checked = checkEntries(*commandOf(r.plan->steps[0]));
    EXPECT_EQ(checked.verdict, Verdict::run) << line;
    EXPECT_EQ(std::get<GainParams>(checked.params).value, c.used) << line;
    // A changed level must leave exactly one held note and an unchanged one none, so a level
    // cannot be altered without a trace.
    EXPECT_EQ(checked.held.size(), c.outcome == test::LevelOutcome::held ? 1u : 0u) << line;
  }
}

TEST(BatchPlan, OutputNamesThatLookLikeOptions) {
  // Both words start with a dash but stand where OUTFILE is expected, after INFILE. There -n means
  // no output and - means standard output, so neither may be refused as an unknown option.
  for (const char* out : {"-n", "-"}) {
    const ParseResult r = parseCommandLine({"in.raw", out});
    ASSERT_TRUE(r.plan) << out;
    EXPECT_EQ(r.plan->outfile, out);
  }
}

TEST(BatchPlan, HarmonicChoices) {
  struct Case {
    const char* harm;
    bool two, four;
  };
  for (const Case& c : {Case{"2", true, false}, Case{"4", false, true}, Case{"2+4", true, true},
                        Case{"none", false, false}}) {
    // SLOPE 1, KNEE 2 and COMP 0.1 lie outside the ranges the hd step works in, yet the line
    // parses: the parser checks form and leaves holding to the run. ATTACK 50.9 tells truncation,
    // 50, from rounding, 51.
    const ParseResult r =
        parseCommandLine({"a", "b", "hd", c.harm, "50.9", "1", "0", "0", "0", "2", "0.1"});
    ASSERT_TRUE(r.plan) << r.error;
    EXPECT_EQ(r.plan->steps[0].hd.two, c.two) << c.harm;
    EXPECT_EQ(r.plan->steps[0].hd.four, c.four) << c.harm;
    EXPECT_EQ(r.plan->steps[0].hd.hpfAttack, 50) << "an integer entry is truncated";
  }
}

TEST(BatchPlan, UsageErrors) {
  // These lines need a refusal with some text; the exact wording is pinned in
  // RefusedArgumentsNameTheirCause.
  for (const char* line : {
           "",                                  // nothing at all
           "in.raw",                            // no OUTFILE
           "--rate",                            // option without value
           "--rate 0 in out",                   // rate not positive
           "--rate abc in out",                 // rate malformed
           "--bogus in out",                    // unknown option
           "in out twirl",                      // unknown step
           "in out resample",                   // missing number
           "in out resample two",               // malformed number
           "in out resample 2x",                // trailing garbage
           "in out am 0 1",                     // carrier not above 0
           "in out usb -5 1",                   // carrier not above 0
           "in out lsb 100 -1",                 // negative index
           "in out pm 100 -0.5 8",              // negative index
           "in out pm 100 1",                   // missing envelope rate
           "in out hd 3 100 0.9 0.5 0 0 1 1",   // unknown harmonic
           "in out hd 2 100 0.9 0.5 2 0 1 1",   // scale not 0/1
           "in out hd 2 100 0.9 0.5 0 3 1 1",   // hpmode not 0/1/2
           "in out hd 2 100 0.9 0.5 0 0 1",     // missing COMP
           "in out play -1",                    // negative duration
       }) {
    const ParseResult r = parseCommandLine(words(line));
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every line that was
    // wrongly accepted.
    EXPECT_FALSE(r.plan) << "accepted: " << line;
    EXPECT_FALSE(r.error.empty()) << line;
  }
}

// Each refusal names its cause, at parse time: nothing is read for any of them.
TEST(BatchPlan, RefusedArgumentsNameTheirCause) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The message depends on which check fails first. For --rate, 1e400 overflows a double and is
  // out of range, 1e300 is a number but above the limit, and 0.5 is called below 1 Hz before
  // anyone asks whether it is whole. Step entries must also fit a float: 1e39 is too large, and
  // 1e-46 is too small to be anything but 0. One leading sign is allowed, so +-1 and ++300 are not
  // numbers; +inf is not one either, while inf and -inf are numbers that are not finite.
  for (const Case& c : {
           Case{"--rate 1e300 in out", "--rate is above 2147483647 Hz: '1e300'"},
           Case{"--rate 2147483648 in out", "--rate is above 2147483647 Hz: '2147483648'"},
           Case{"--rate 0.5 in out", "--rate is below 1 Hz: '0.5'"},
           Case{"--rate -48000 in out", "--rate is below 1 Hz: '-48000'"},
           Case{"--rate 44100.7 in out", "--rate must be a whole number of Hz: '44100.7'"},
           Case{"--rate=48000.5 in out", "--rate must be a whole number of Hz: '48000.5'"},
           Case{"--rate nan in out", "--rate is not a finite number: 'nan'"},
           Case{"--rate inf in out", "--rate is not a finite number: 'inf'"},
           Case{"--rate 1e400 in out", "--rate is out of range: '1e400'"},
           Case{"--rate 44,1 in out", "--rate is not a number: '44,1'"},
           Case{"in out am inf 1", "am: CARRIER is not a finite number: 'inf'"},
           Case{"in out am -inf 1", "am: CARRIER is not a finite number: '-inf'"},
           Case{"in out usb nan 1", "usb: CARRIER is not a finite number: 'nan'"},
           Case{"in out lsb 300 nan", "lsb: INDEX is not a finite number: 'nan'"},
           Case{"in out pm 300 1 inf", "pm: ENVRATE is not a finite number: 'inf'"},
           Case{"in out hd 2 nan 0.9 0.5 0 0 1 1", "hd: ATTACK is not a finite number: 'nan'"},
           Case{"in out hd 2 100 nan 0.5 0 0 1 1", "hd: SLOPE is not a finite number: 'nan'"},
           Case{"in out hd 2 100 0.9 inf 0 0 1 1", "hd: MIX is not a finite number: 'inf'"},
           Case{"in out hd 2 100 0.9 0.5 0 0 -inf 1", "hd: KNEE is not a finite number: '-inf'"},
           Case{"in out hd 2 100 0.9 0.5 0 0 1 NaN", "hd: COMP is not a finite number: 'NaN'"},
           Case{"in out play inf", "play: SECONDS is not a finite number: 'inf'"},
           Case{"in out play nan", "play: SECONDS is not a finite number: 'nan'"},
           // SECONDS is optional, but a word that starts as a number was meant
           // as one.
           Case{"in out play 1e", "play: SECONDS is not a number: '1e'"},
           Case{"in out play .5s revert", "play: SECONDS is not a number: '.5s'"},
           Case{"in out play -x", "play: SECONDS is not a number: '-x'"},
           Case{"in out am 300 1e", "am: INDEX is not a number: '1e'"},
           Case{"in out pm 300 1 8Hz", "pm: ENVRATE is not a number: '8Hz'"},
           Case{"in out resample 0", "resample: FACTOR must be above 0"},
           Case{"in out resample -1", "resample: FACTOR must be above 0"},
           Case{"in out resample nan", "resample: FACTOR is not a finite number: 'nan'"},
           Case{"in out resample inf", "resample: FACTOR is not a finite number: 'inf'"},
           Case{"in out resample 1e400", "resample: FACTOR is out of range: '1e400'"},
           Case{"in out resample 1e39", "resample: FACTOR is out of range: '1e39'"},
           Case{"in out resample 1e-46", "resample: FACTOR is out of range: '1e-46'"},
           Case{"in out hd 2 1e400 0.9 0.5 0 0 1 1", "hd: ATTACK is out of range: '1e400'"},
           Case{"in out hd 2 100 0.9 0.5 99999999999 0 1 1",
                "hd: SCALE is out of range: '99999999999'"},
           Case{"in out resample +-1", "resample: FACTOR is not a number: '+-1'"},
           Case{"in out am ++300 1", "am: CARRIER is not a number: '++300'"},
           Case{"in out am +inf 1", "am: CARRIER is not a number: '+inf'"},
           Case{"in out am 300 -0.5", "am: INDEX must not be negative"},
           Case{"in out resample 0,5", "resample: FACTOR is not a number: '0,5'"},
           Case{"in out gain", "gain: missing DB"},
           Case{"in out gain inf", "gain: DB is not a finite number: 'inf'"},
           Case{"in out gain 1e39", "gain: DB is out of range: '1e39'"},
           Case{"in out gain 3dB", "gain: DB is not a number: '3dB'"},
           Case{"in out norm nan", "norm: DBFS is not a finite number: 'nan'"},
           Case{"in out norm -0.1x", "norm: DBFS is not a number: '-0.1x'"},
           Case{"in out norm - revert", "norm: DBFS is not a number: '-'"},
           Case{"in out loudness", "loudness: missing LUFS"},
           Case{"in out loudness -inf", "loudness: LUFS is not a finite number: '-inf'"},
       }) {
    const ParseResult r = parseCommandLine(words(c.line));
    EXPECT_FALSE(r.plan) << "accepted: " << c.line;
    // The whole text is compared, so the step name, the argument name and the quoted word are all
    // part of what must stay the same.
    EXPECT_EQ(r.error, c.error) << c.line;
  }
}

TEST(BatchPlan, APlusSignBeforeDigitsIsAccepted) {
  // The plus sign works for an option, for a fraction without a leading digit (+.5 is 0.5) and for
  // both entries of am.
  const ParseResult r = parseCommandLine(words("--rate +44100 in out resample +.5 am +300 +1"));
  ASSERT_TRUE(r.plan) << r.error;
  EXPECT_EQ(r.plan->rate, 44100.0);
  EXPECT_EQ(r.plan->steps[0].factor, 0.5f);
  EXPECT_EQ(r.plan->steps[1].carrier, 300.0f);
  EXPECT_EQ(r.plan->steps[1].index, 1.0f);
}

// --frames: the device buffer of play, checked before anything is read.
TEST(BatchPlan, FramesOption) {
  struct Case {
    const char* line;
    uint32_t frames;    // when accepted
    const char* error;  // when refused
  };
  // Without the option the plan has 256 frames. Both limits are included: 32 and 4096 pass, 31 and
  // 4097 do not. 512.0 is accepted because its value is whole. Text that is no finite double gets
  // the general number messages; a finite value such as 1e300 gets the range message.
  for (const Case& c : {
           Case{"in out", 256, ""},
           Case{"--frames 32 in out", 32, ""},
           Case{"--frames 4096 in out", 4096, ""},
           Case{"--frames=128 in out play", 128, ""},
           Case{"--frames 512.0 in out", 512, ""},
           Case{"--frames +64 in out", 64, ""},
           Case{"--frames 31 in out", 0, "--frames must be a whole number from 32 to 4096: '31'"},
           Case{"--frames 4097 in out", 0,
                "--frames must be a whole number from 32 to 4096: '4097'"},
           Case{"--frames 0 in out", 0, "--frames must be a whole number from 32 to 4096: '0'"},
           Case{"--frames -256 in out", 0,
                "--frames must be a whole number from 32 to 4096: '-256'"},
           Case{"--frames 1e300 in out", 0,
                "--frames must be a whole number from 32 to 4096: '1e300'"},
           Case{"--frames 100.5 in out", 0,
                "--frames must be a whole number from 32 to 4096: '100.5'"},
           Case{"--frames nan in out", 0, "--frames is not a finite number: 'nan'"},
           Case{"--frames 1e400 in out", 0, "--frames is out of range: '1e400'"},
           Case{"--frames many in out", 0, "--frames is not a number: 'many'"},
           Case{"--frames", 0, "--frames needs a number of frames"},
       }) {
    const ParseResult r = parseCommandLine(words(c.line));
    // An empty error text marks a line that must be accepted; the frames column counts only for
    // those, and is 0 in the refused rows.
    if (c.error[0] == '\0') {
      ASSERT_TRUE(r.plan) << c.line << ": " << r.error;
      EXPECT_EQ(r.plan->frames, c.frames) << c.line;
    } else {
      EXPECT_FALSE(r.plan) << "accepted: " << c.line;
      EXPECT_EQ(r.error, c.error) << c.line;
    }
  }
}

TEST(BatchPlan, RatesAtTheEndsOfTheRange) {
  // 1 and 2147483647, the largest signed 32-bit integer, are themselves allowed. The last two show
  // that a whole number may be written with a decimal point or an exponent: 4.41e4 is 44100.
  for (const char* rate : {"1", "2147483647", "48000.0", "4.41e4"}) {
    const ParseResult r = parseCommandLine({"--rate", rate, "in", "out"});
    EXPECT_TRUE(r.plan) << rate << ": " << r.error;
  }
}

// Qt applies the user's locale to the C library in the window; the plan must
// read its numbers the same way whatever the locale is.
TEST(BatchPlan, NumbersReadTheSameInAGermanLocale) {
  // The string is copied because setlocale returns a pointer to storage that a later call may
  // overwrite.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // A failed call returns null and leaves the locale as it was, so skipping here needs no restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps build)";
  }
  const ParseResult r = parseCommandLine(words("in out hd 2 100 0.998 0.5 1 2 0.25 0.5"));
  const ParseResult comma = parseCommandLine(words("in out resample 0,5"));
  // Both lines are parsed before this point and checked after it. A failing ASSERT leaves the
  // function at once, and with the restore below it the German locale would stay on for the tests
  // that follow.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(r.plan) << r.error;
  // A reader that follows the locale would stop at the point in 0.998, since the German decimal
  // sign is a comma.
  EXPECT_EQ(r.plan->steps[0].hd.hpfSlope, 0.998);
  EXPECT_EQ(r.plan->steps[0].hd.knee, 0.25f);
  EXPECT_FALSE(comma.plan) << "',' is never a decimal point on the command line";
}

TEST(BatchPlan, HelpAndVersionNeedNoFiles) {
  // These options alone give a plan, whereas an empty command line is refused for its missing
  // files.
  EXPECT_TRUE(parseCommandLine({"--help"}).plan->help);
  EXPECT_TRUE(parseCommandLine({"-h"}).plan->help);
  EXPECT_TRUE(parseCommandLine({"--version"}).plan->version);
}

// -t belongs to the file after it; --channel, --info and the info step.
TEST(BatchPlan, TypesChannelAndInfo) {
  // The first -t stands before INFILE, here standard input, and sets inType; the second stands
  // between the files and sets outType. The name out.x has no known extension, so the output type
  // can come from -t alone.
  ParseResult r = parseCommandLine(words("-t wav --channel 2 - -t flac out.x info resample 2 info"));
  ASSERT_TRUE(r.plan) << r.error;
  EXPECT_EQ(r.plan->inType, "wav");
  EXPECT_EQ(r.plan->outType, "flac");
  EXPECT_EQ(r.plan->channel, 2);
  EXPECT_EQ(r.plan->infile, "-");
  EXPECT_EQ(r.plan->outfile, "out.x");
  ASSERT_EQ(r.plan->steps.size(), 3u);
  EXPECT_EQ(r.plan->steps[0].kind, StepKind::Info);
  EXPECT_EQ(r.plan->steps[2].kind, StepKind::Info);

  // mix is stored as channel 0. That value cannot be confused with a typed channel, as --channel 0
  // is refused.
  r = parseCommandLine(words("--channel=mix in out"));
  ASSERT_TRUE(r.plan) << r.error;
  EXPECT_EQ(r.plan->channel, 0);
  EXPECT_FALSE(r.plan->inType.has_value());
  EXPECT_FALSE(r.plan->outType.has_value());

  // With --info the line ends after INFILE, and the plan's outfile stays empty instead of being
  // reported as missing.
  r = parseCommandLine(words("--info -t raw in.raw"));
  ASSERT_TRUE(r.plan) << r.error;
  EXPECT_TRUE(r.plan->info);
  EXPECT_EQ(r.plan->inType, "raw");
  EXPECT_EQ(r.plan->infile, "in.raw");
  EXPECT_TRUE(r.plan->outfile.empty());
}

TEST(BatchPlan, TypeChannelAndInfoRefusals) {
  struct Case {
    const char* args;
    const char* error;
  };
  // The word mix is matched in lower case, and wave is no alias for wav. In "in -t" the missing
  // TYPE is reported rather than the missing OUTFILE, and --info still insists on an INFILE.
  for (const Case& c : {
           Case{"--channel 0 in out", "--channel must be mix or a channel number from 1: '0'"},
           Case{"--channel 1.5 in out", "--channel must be mix or a channel number from 1: '1.5'"},
           Case{"--channel Mix in out", "--channel must be mix or a channel number from 1: 'Mix'"},
           Case{"--channel", "--channel needs mix or a channel number"},
           Case{"-t", "-t needs a TYPE"},
           Case{"-t wave in out",
                "-t: 'wave' is no input type (raw, wav, w64, rf64, aiff, aif, aifc, caf, flac, "
                "ogg, opus, mp3)"},
           Case{"in -t", "-t needs a TYPE"},
           Case{"--info", "missing INFILE"},
           Case{"--info in out",
                "--info takes INFILE alone, not 'out' (the info step describes the sound within "
                "a run)"},
       }) {
    const ParseResult r = parseCommandLine(words(c.args));
    EXPECT_FALSE(r.plan) << c.args;
    EXPECT_EQ(r.error, c.error) << c.args;
  }
}

}  // namespace
}  // namespace qelp::batch

namespace qelp::batch {
namespace {

// OUTFILE's type and encoding, decided with the rest of the line: the
// extension in any case, -t over it, -b and -e before INFILE or just before
// OUTFILE, and the seed's own files where nothing else is asked.
TEST(BatchPlan, OutputTypeAndEncoding) {
  struct Case {
    const char* line;
    OutputKind kind;
    ExportType type;
    int bits;
    SampleEncoding encoding;
  };
  constexpr auto S = SampleEncoding::Signed;
  constexpr auto F = SampleEncoding::Float;
  // A plain .caf or .AIF name gives an AudioFile of 32-bit floats. Naming the type with -t,
  // choosing other bits, or writing .Caf turns the same container into an Export. WAV defaults to
  // 16-bit signed, and -b 32 switches it to float. Without an extension or -t the output is raw: a
  // RawFile for a name, a RawStream for -.
  for (const Case& c : {
           Case{"in out.caf", OutputKind::AudioFile, ExportType::Caf, 32, F},
           Case{"in out.AIF", OutputKind::AudioFile, ExportType::Aifc, 32, F},
           Case{"in out.Caf", OutputKind::Export, ExportType::Caf, 32, F},
           Case{"in -t caf out.caf", OutputKind::Export, ExportType::Caf, 32, F},
           Case{"in out.wav", OutputKind::Export, ExportType::Wav, 16, S},
           Case{"-b 24 in out.WAV", OutputKind::Export, ExportType::Wav, 24, S},
           Case{"in -b 24 out.flac", OutputKind::Export, ExportType::Flac, 24, S},
           Case{"in -e float out.aiff", OutputKind::Export, ExportType::Aiff, 32, F},
           Case{"in -b 32 out.wav", OutputKind::Export, ExportType::Wav, 32, F},
           Case{"in -b 16 out.caf", OutputKind::Export, ExportType::Caf, 16, S},
           Case{"in -t wav out.raw", OutputKind::Export, ExportType::Wav, 16, S},
           Case{"in -t wav -", OutputKind::Export, ExportType::Wav, 16, S},
           Case{"in out.mp3", OutputKind::Export, ExportType::Mp3, 16, S},
           Case{"in out", OutputKind::RawFile, ExportType::Raw, 32, F},
           Case{"in out.raw", OutputKind::RawFile, ExportType::Raw, 32, F},
           Case{"in -t raw out.wav", OutputKind::RawFile, ExportType::Raw, 32, F},
           Case{"in -", OutputKind::RawStream, ExportType::Raw, 32, F},
           Case{"in -n", OutputKind::Nothing, ExportType::Wav, 16, S},
       }) {
    const ParseResult r = parseCommandLine(words(c.line));
    ASSERT_TRUE(r.plan) << c.line << ": " << r.error;
    EXPECT_EQ(r.plan->output.kind, c.kind) << c.line;
    // With -n there is no file to encode, so the format columns of that row are fillers and are
    // not compared.
    if (c.kind == OutputKind::Nothing) continue;
    EXPECT_EQ(r.plan->output.format.type, c.type) << c.line;
    EXPECT_EQ(r.plan->output.format.bits, c.bits) << c.line;
    EXPECT_EQ(r.plan->output.format.encoding, c.encoding) << c.line;
  }
  // Options between the files end at the first word that is none: out is OUTFILE, and usb with its
  // two numbers is the single step.
  const ParseResult noDither = parseCommandLine(words("in -t flac --no-dither out usb 300 1"));
  ASSERT_TRUE(noDither.plan) << noDither.error;
  EXPECT_FALSE(noDither.plan->dither);
  EXPECT_EQ(noDither.plan->outType, "flac");
  EXPECT_EQ(noDither.plan->outfile, "out");
  EXPECT_EQ(noDither.plan->steps.size(), 1u);
  EXPECT_TRUE(parseCommandLine(words("in out.wav")).plan->dither);
}

TEST(BatchPlan, OutputUsageErrors) {
  // The arguments are given as lists, which can hold an empty OUTFILE as a word of its own. The
  // other rows pair a type with an encoding it does not take, such as 24 bits for opus or float
  // for flac, name an unknown type, or leave out a value. Raw output on - takes no -b.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"in", ""}, {"in", "out.xyz"}, {"in", "-t", "xyz", "out"}, {"in", "-t"},
           {"-b", "24", "in", "out.opus"}, {"in", "-e", "float", "-b", "24", "out.wav"},
           {"in", "-b", "16", "out.aifc"}, {"in", "-e", "float", "out.flac"},
           {"in", "-b", "16", "-"}, {"-b", "8", "in", "out.wav"}, {"in", "-e"},
       }) {
    const ParseResult r = parseCommandLine(args);
    // PrintToString shows the list word by word, so the empty argument stays visible in a failure.
    EXPECT_FALSE(r.plan) << "accepted: " << testing::PrintToString(args);
    EXPECT_FALSE(r.error.empty());
  }
}

}  // namespace
}  // namespace qelp::batch
