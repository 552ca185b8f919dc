// SPDX-License-Identifier: MIT
// What the window says about the sound: the history of the buffer and the
// snapshot, the status line's numbers and words, and the operations' labels.

#include <gtest/gtest.h>

#include <limits>

#include "commands/command_label.h"
#include "ui/sound_history.h"
#include "ui/status_text.h"

namespace qelp {
namespace {

// The history keeps two descriptions, the current sound and the snapshot, each with its own name,
// normalized flag and stage. The steps here must run in this order, since a load replaces only the
// current side and so leaves two different files for the revert to exchange.
TEST(SoundHistory, RevertAfterALoadBringsBackTheOlderFile) {
  SoundHistory h;
  h.loaded("x.caf", false);
  EXPECT_FALSE(h.unsaved());
  // An operation moves the old description to the snapshot as "before" and marks the current one
  // "after", both with the same label and file name.
  h.operated("Resample, factor 2");
  EXPECT_TRUE(h.unsaved());
  EXPECT_EQ(h.current().holds(), "after Resample, factor 2");
  EXPECT_EQ(h.snapshot().name, "x.caf");
  EXPECT_EQ(h.snapshot().holds(), "before Resample, factor 2");

  h.loaded("w.raw", true);  // the snapshot is still the older file's
  EXPECT_FALSE(h.unsaved());
  EXPECT_EQ(h.current().name, "w.raw");
  EXPECT_EQ(h.current().holds(), "as loaded");

  // Reverting swaps the two descriptions whole, so name and normalized flag travel with the sound.
  // The older file returns as a change, although the load had just cleared the mark.
  h.reverted();
  EXPECT_TRUE(h.unsaved());
  EXPECT_EQ(h.current().name, "x.caf");
  EXPECT_FALSE(h.current().normalized);
  EXPECT_EQ(h.current().holds(), "before Resample, factor 2");
  EXPECT_EQ(h.snapshot().name, "w.raw");
  EXPECT_TRUE(h.snapshot().normalized);

  // A second revert undoes the first, because the swap loses nothing.
  h.reverted();
  EXPECT_EQ(h.current().name, "w.raw");
  EXPECT_EQ(h.current().holds(), "as loaded");
}

// The history is one step deep: B overwrites the snapshot that A left, so "before A" can't be
// reached any more and further reverts only alternate between the two sides of B.
TEST(SoundHistory, OperationsChainAndRevertSwapsBeforeAndAfter) {
  SoundHistory h;
  h.loaded("tone.caf", true);
  h.operated("A");
  h.operated("B");
  EXPECT_EQ(h.current().holds(), "after B");
  EXPECT_EQ(h.snapshot().holds(), "before B");
  EXPECT_TRUE(h.snapshot().normalized);  // carried from the load
  h.reverted();
  EXPECT_EQ(h.current().holds(), "before B");
  h.reverted();
  EXPECT_EQ(h.current().holds(), "after B");
}

TEST(SoundHistory, AFailedOperationKeepsTheSoundAndCopiesItToTheSnapshot) {
  SoundHistory h;
  h.loaded("tone.caf", false);
  h.operated("A");
  h.saved("out.caf");
  // Unlike a revert, this copies one way. The snapshot held tone.caf "before A" until now;
  // afterwards both sides describe out.caf, and the current sound stays unchanged and saved.
  h.snapshotTaken();
  EXPECT_FALSE(h.unsaved());
  EXPECT_EQ(h.current().holds(), "as saved");
  EXPECT_EQ(h.snapshot().name, "out.caf");
  EXPECT_EQ(h.snapshot().holds(), "as saved");
}

TEST(SoundHistory, SavingClearsTheChangeAndNamesTheFile) {
  SoundHistory h;
  h.loaded("in.caf", false);
  h.operated("A");
  h.saved("out.caf");
  EXPECT_FALSE(h.unsaved());
  EXPECT_EQ(h.current().name, "out.caf");
  EXPECT_EQ(h.snapshot().name, "in.caf");
  // The save renamed only the current side. The snapshot was never written to out.caf, so bringing
  // it back restores the name in.caf and counts as unsaved again.
  h.reverted();
  EXPECT_TRUE(h.unsaved());
  EXPECT_EQ(h.current().name, "in.caf");
}

TEST(SoundHistory, NormalizingTheSoundThatStayedIsAChange) {
  SoundHistory h;
  h.normalizedInPlace();  // no sound: nothing to scale
  EXPECT_FALSE(h.unsaved());
  h.loaded("in.raw", false);
  h.normalizedInPlace();
  EXPECT_TRUE(h.unsaved());
  EXPECT_TRUE(h.current().normalized);
  // Clearing drops the change mark along with the sound, and an empty history has no stage to put
  // into words.
  h.cleared();
  EXPECT_FALSE(h.unsaved());
  EXPECT_EQ(h.current().holds(), "");
}

TEST(StatusText, Numbers) {
  // Digits are grouped in threes from the right, and a minus sign takes no place in a group:
  // -12345 becomes "-12 345".
  const struct {
    int64_t count;
    const char* text;
  } counts[] = {{0, "0"},
                {999, "999"},
                {1000, "1 000"},
                {1440000, "1 440 000"},
                {-12345, "-12 345"},
                {480000000, "480 000 000"}};
  for (const auto& c : counts) EXPECT_EQ(groupedCount(c.count), c.text) << c.count;

  // The time is samples divided by rate, rounded to milliseconds: 24 / 48000 is 0.5 ms and shows
  // as 0.001, while 1 / 48000 shows as zero. 3723 seconds make 1:02:03, with hours present only
  // when needed. A zero rate gives "?".
  const struct {
    int64_t samples;
    double rate;
    const char* text;
  } durations[] = {{1440000, 48000, "0:30.000"},
                   {1, 48000, "0:00.000"},
                   {24, 48000, "0:00.001"},
                   {44100 * 61 + 11025, 44100, "1:01.250"},
                   {48000LL * 3723, 48000, "1:02:03.000"},
                   {100, 0, "?"}};
  for (const auto& d : durations) {
    EXPECT_EQ(durationText(d.samples, d.rate), d.text) << d.samples << " at " << d.rate;
  }

  EXPECT_EQ(rateText(48000), "48000 Hz");
  EXPECT_EQ(rateText(44100.5), "44100.5 Hz");

  // A peak that isn't known yet shows an ellipsis, which keeps it apart from a known peak of zero,
  // shown as -inf.
  EXPECT_EQ(peakText(std::nullopt), "peak …");
  EXPECT_EQ(peakText(0.0f), "peak -inf dBFS");
  EXPECT_EQ(peakText(1.0f), "peak 0.0 dBFS");
  EXPECT_EQ(peakText(0.5f), "peak -6.0 dBFS");
  // 20·log10(1/1.1) is about -0.83, hence -0.8.
  EXPECT_EQ(peakText(float(1.0 / 1.1)), "peak -0.8 dBFS");
  EXPECT_EQ(peakText(0.99999f), "peak 0.0 dBFS");  // not "-0.0"
  EXPECT_EQ(peakText(2.0f), "peak +6.0 dBFS");  // above full scale: with its sign
  // The plus sign stays even when the value rounds to zero, so a peak just above full scale still
  // differs from exactly 1.0.
  EXPECT_EQ(peakText(1.00001f), "peak +0.0 dBFS");
  EXPECT_EQ(peakText(std::numeric_limits<float>::quiet_NaN()), "peak -inf dBFS");
}

TEST(StatusText, WholeLine) {
  SoundFacts facts;
  EXPECT_EQ(soundStatusText(facts), "no sound");
  facts.identity = {"tone.caf", true, SoundIdentity::Stage::After,
                    "Upper sideband 300 Hz, index 1"};
  facts.samples = 1440000;
  facts.rate = 48000;
  facts.peak = float(1.0 / 1.1);
  EXPECT_EQ(soundStatusText(facts),
            "tone.caf · 1 440 000 samples, 0:30.000 · 48000 Hz · peak -0.8 dBFS · normalized · "
            "after Upper sideband 300 Hz, index 1");
  // An empty name reads "untitled", and a count of one takes the singular "sample". The rate is
  // left over from the block above.
  facts.identity = {"", false, SoundIdentity::Stage::Loaded, ""};
  facts.samples = 1;
  facts.peak.reset();
  EXPECT_EQ(soundStatusText(facts),
            "untitled · 1 sample, 0:00.000 · 48000 Hz · peak … · not normalized · as loaded");
}

TEST(StatusText, ClippingIsCountedWithItsSign) {
  struct Case {
    float peak;
    int64_t clipped;
    const char* text;
    bool warns;
  };
  // The count is supplied beside the peak, not derived from it. 20·log10(4.52) is about 13.1, and
  // one clipped sample takes the verb "clips".
  const Case cases[] = {
      {4.52f, 4210, "peak +13.1 dBFS, 4 210 samples clip", true},
      {1.15f, 1, "peak +1.2 dBFS, 1 sample clips", true},
      {1.000001f, 1, "peak +0.0 dBFS, 1 sample clips", true},
      {1.0f, 0, "peak 0.0 dBFS", false},  // at full scale, nothing beyond it
      {0.5f, 0, "peak -6.0 dBFS", false},
  };
  for (const Case& c : cases) {
    SoundFacts facts;
    facts.identity = {"loud.raw", false, SoundIdentity::Stage::Loaded, ""};
    facts.samples = 48000;
    facts.rate = 48000;
    facts.peak = c.peak;
    facts.clipped = c.clipped;
    EXPECT_EQ(levelText(facts.peak, facts.clipped), c.text);
    // The separators on both sides show that the level text fills its whole field: with a peak of
    // 1.0, no clip count may follow "dBFS".
    EXPECT_NE(soundStatusText(facts).find(std::string(" · ") + c.text + " · "), std::string::npos)
        << soundStatusText(facts);
    EXPECT_EQ(levelClips(facts), c.warns) << c.text;
  }
}

// The status line names an operation by its command's label, with the values
// it ran with.
TEST(OperationLabels, NameTheOperationAndItsValues) {
  EXPECT_EQ(commandLabel(ResampleParams{2.0f}), "Resample \u00d72");
  EXPECT_EQ(commandLabel(ResampleParams{0.5f}), "Resample \u00d70.5");
  EXPECT_EQ(commandLabel(AmParams{440.0f, 0.5f}), "Amplitude modulation 440 Hz, index 0.5");
  // The first member picks the sideband: false is lower, true is upper.
  EXPECT_EQ(commandLabel(SidebandParams{false, 300.0f, 1.0f}), "Lower sideband 300 Hz, index 1");
  EXPECT_EQ(commandLabel(SidebandParams{true, 300.0f, 1.0f}), "Upper sideband 300 Hz, index 1");
  EXPECT_EQ(commandLabel(PmParams{5.0f, 2.0f, 8.0f}),
            "Phase modulation 5 Hz, index 2, envelope 8 Hz");
  // One object is reused, so each flag has to be set or cleared before the next label is read.
  // Chosen harmonics are joined with "+".
  HdParams hd;
  hd.two = true;
  hd.four = true;
  EXPECT_EQ(commandLabel(hd), "Harmonic distortion 2+4");
  hd.four = false;
  EXPECT_EQ(commandLabel(hd), "Harmonic distortion 2");
  hd.two = false;
  hd.four = true;
  EXPECT_EQ(commandLabel(hd), "Harmonic distortion 4");
  // The float the sheet read, in its shortest form, not a rounded decimal.
  EXPECT_EQ(shortestNumber(0.1f), "0.1");
  EXPECT_EQ(heldEntryText({"envelope rate", 32.0}), "envelope rate held to 32");
}

}  // namespace
}  // namespace qelp
