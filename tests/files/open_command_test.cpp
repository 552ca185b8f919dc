// SPDX-License-Identifier: MIT
// The open command: which reader a name goes to, normalize after every load
// (also after a refusal, on the buffer that stayed), and that the published
// buffer is never written in place. Its reading half runs on another thread
// here, as the window runs it, and touches nothing the completion owns.

#include "files/open_command.h"

#include <thread>
#include "files/audio_file_writer.h"
#include "files/raw_reader.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;

// A path paired with the answer isAudioFileName should give for it. The test passes the path as
// text and creates no such file.
struct NameCase {
  const char* path;
  bool audio;
};

class AudioFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AudioFileName, RoutesByExactExtension) {
  EXPECT_EQ(isAudioFileName(GetParam().path), GetParam().audio) << GetParam().path;
}

// The names pin down where the match is exact. The last extension decides, so a.tar.caf counts and
// a.caf.raw does not. Upper and lower case both match but the mixed a.Caf does not, and neither a
// bare caf without a dot nor a .caf directory in the path is enough.
INSTANTIATE_TEST_SUITE_P(
    Names, AudioFileName,
    ::testing::Values(NameCase{"/x/a.caf", true}, NameCase{"/x/a.CAF", true},
                      NameCase{"/x/a.aif", true}, NameCase{"/x/a.AIF", true},
                      NameCase{"/x/a.tar.caf", true}, NameCase{"/x/a.Caf", false},
                      NameCase{"/x/a.aiff", false}, NameCase{"/x/a.AIFF", false},
                      NameCase{"/x/a.wav", false}, NameCase{"/x/caf", false},
                      NameCase{"/x.caf/plain", false}, NameCase{"/x/a.caf.raw", false}));

// Builds the expected result of a scaling. The product is taken in double and narrowed to float
// once, then each sample is divided in float; another order could round differently and fail the
// bit comparison. With a peak of 3.0 the divisor is 3.3, so 3.0 becomes about 0.90909. The samples
// come in by value, so the caller's vector keeps the unscaled values.
std::vector<float> scaledBy(std::vector<float> samples, float peak) {
  const auto divisor = static_cast<float>(static_cast<double>(peak) * 1.1);
  for (float& v : samples) v /= divisor;
  return samples;
}

// Compares bit patterns because float equality would let -0.0 pass for 0.0. The size check comes
// first and leaves the helper on a mismatch, so the loop cannot index past the shorter vector. A
// failed ASSERT here ends this helper, not the test that called it.
void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << "sample " << i;
}

// Each test gets its own run state, temporary directory and alert recorder, so buffer generations
// and alert counts do not carry over from one test to the next.
class OpenCommand : public ::testing::Test {
 protected:
  void SetUp() override { test::setUpRun(app); }
  AppState app;
  test::TempDir dir;
  test::AlertRecorder alerts;
};

// Normalize is not chosen here, yet the samples are scaled because the peak of 3.0 is beyond full
// scale. The reported maxval is the peak found before the division, not the one left after it.
TEST_F(OpenCommand, LoudRawFileIsScaledAndReportsItsPeak) {
  const std::string path = dir / "loud.raw";
  const std::vector<float> samples = {3.0f, -1.5f, 0.75f};
  test::writeFloats(path, samples);
  test::LogCapture log;
  const OpenOutcome outcome = openAndNormalize(app, path, false, false);
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(outcome.maxval, 3.0f);
  expectSameBits(test::publishedSamples(app), scaledBy(samples, 3.0f));
  EXPECT_NEAR(test::publishedSamples(app)[0], 0.90909f, 1e-5f);
  EXPECT_EQ(outcome.status, "");  // the bytes of 3.0 start with a zero byte
  EXPECT_EQ(outcome.statusLine, "Raw data file: ");
  EXPECT_TRUE(log.contains("Raw data file: \n" + path + "\n3 floats\n")) << log.text();
  // This line belongs to the audio route, so its absence shows that the .raw name went to the raw
  // reader.
  EXPECT_FALSE(log.contains("Here we have a Audio File"));
}

// The same file is loaded twice. At a peak of 0.5 the first load leaves the samples alone; the
// second, with normalize chosen, divides by 0.55, so 0.5 becomes about 0.909 and -0.25 about
// -0.4545. Both report 0.5, since the peak is taken before scaling.
TEST_F(OpenCommand, QuietRawFileStaysUnlessNormalizeIsChosen) {
  const std::string path = dir / "quiet.raw";
  const std::vector<float> samples = {0.5f, -0.25f};
  test::writeFloats(path, samples);
  OpenOutcome outcome = openAndNormalize(app, path, false, false);
  EXPECT_EQ(outcome.maxval, 0.5f);
  expectSameBits(test::publishedSamples(app), samples);
  outcome = openAndNormalize(app, path, false, true);
  EXPECT_EQ(outcome.maxval, 0.5f);
  expectSameBits(test::publishedSamples(app), scaledBy(samples, 0.5f));
}

// The audio half loads one file with the swap choice off and on and expects identical bits. The
// raw half then shows that the same choice does take effect on a raw file.
TEST_F(OpenCommand, SwapChoiceAppliesToRawFilesOnly) {
  const std::vector<float> samples = test::varietyOfSamples(200, 8);
  const std::string caf = dir / "s.caf";
  ASSERT_TRUE(saveAsAudioFile(caf, samples, test::kRate).ok());
  openAndNormalize(app, caf, false, true);
  const std::vector<float> unswapped = test::publishedSamples(app);
  openAndNormalize(app, caf, true, true);
  expectSameBits(test::publishedSamples(app), unswapped);

  const std::string raw = dir / "s.raw";
  test::writeFloats(raw, {1.0f});
  openAndNormalize(app, raw, true, false);
  // 1.0 is stored as the bytes 00 00 80 3f, and reversing them gives 0x0000803f, a tiny denormal
  // number. Normalize is off for this load, because scaling by so small a peak would hide the
  // swapped bits.
  EXPECT_EQ(bitsOf(test::publishedSamples(app)[0]), 0x0000803fu);
}

TEST_F(OpenCommand, AudioFileIsLoadedNormalizedAndLogged) {
  const std::string path = dir / "take.aif";
  const std::vector<float> samples = {0.2f, -2.0f, 1.0f};
  ASSERT_TRUE(saveAsAudioFile(path, samples, test::kRate).ok());
  test::LogCapture log;
  const OpenOutcome outcome = openAndNormalize(app, path, false, false);
  EXPECT_EQ(outcome.status, "OK");
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(outcome.maxval, 2.0f);
  // The audio route leaves the status line unset, which differs from the raw route, where it is
  // set even when the label is empty.
  EXPECT_FALSE(outcome.statusLine.has_value());
  expectSameBits(test::publishedSamples(app), scaledBy(samples, 2.0f));
  // Searching backwards from position 0 can match at index 0 alone, so this asks whether the log
  // starts with the message, leading newline included.
  EXPECT_EQ(log.text().rfind(
                "\nHere we have a Audio File, we need a special opening routine for that\n", 0),
            0u);
  EXPECT_TRUE(log.contains(path + "\n3 floats\n"));
}

// Other names go to the raw reader, header bytes and all.
TEST_F(OpenCommand, WavAndAiffNamesAreReadAsRawSamples) {
  for (const char* name : {"t.wav", "t.aiff"}) {
    const std::string path = dir / name;
    test::writeSoundFile(path,
                         std::string(name) == "t.wav" ? SF_FORMAT_WAV | SF_FORMAT_FLOAT
                                                      : SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
                         1, 48000, std::vector<float>(100, 0.5f));
    // The size is read back from the written file because the header length is the library's
    // choice. Every whole group of 4 bytes counts as a sample, header included, so the buffer
    // holds more than the 100 samples that were written.
    const int64_t bytes = static_cast<int64_t>(test::readBytes(path).size());
    const OpenOutcome outcome = openAndNormalize(app, path, false, false);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(app.fBuffersize(), bytes / 4) << name;
    EXPECT_TRUE(alerts.alerts.empty());
  }
}

TEST_F(OpenCommand, ClassicOpenReadsAudioFilesAsRaw) {
  const std::string path = dir / "c.caf";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(10, 0.5f), test::kRate).ok());
  const int64_t bytes = static_cast<int64_t>(test::readBytes(path).size());
  // With rawOnly set, even a .caf name goes to the raw reader, which the name alone would send to
  // the audio route.
  const OpenOutcome outcome = openAndNormalize(app, path, false, true, /*rawOnly=*/true);
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(app.fBuffersize(), bytes / 4);
  // Here the status line is the bare label, without the "Raw data file: " prefix that the other
  // raw loads put before it.
  EXPECT_EQ(outcome.statusLine, outcome.status);  // the label itself
  EXPECT_EQ(outcome.status, "caff");              // up to the zero byte of the version
}

// After a refused or failed load, normalize runs on the buffer that stayed.
// It never writes into the published block: a buffer that must be scaled is
// replaced by a scaled copy with the same values normalizing in place gives.
struct StayedCase {
  const char* name;
  const char* file;  // refused audio file or missing raw file
  // Published before the load is tried, so it is what normalize has to work on afterwards. An
  // empty vector stands for a run with nothing loaded.
  std::vector<float> previous;
  bool norm;
  // True when scaling is needed. The generation must then rise by exactly one; otherwise both the
  // generation and the block's address must stay.
  bool republished;
};

// Takes the parameter from WithParamInterface rather than TestWithParam, because OpenCommand
// already derives from ::testing::Test and a second copy of that base would clash.
class AfterFailedLoad : public OpenCommand, public ::testing::WithParamInterface<StayedCase> {};

TEST_P(AfterFailedLoad, NormalizesTheBufferThatStayed) {
  const StayedCase& c = GetParam();
  const std::string path = dir / c.file;
  // The audio cases need a real file that the reader refuses, here one with 16-bit samples. For
  // the raw case nothing is written, so the path stays missing.
  if (std::string(c.file).ends_with(".caf")) {
    test::writeSoundFile(path, SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1, 48000,
                         std::vector<float>(16, 0.1f));
  }
  test::publish(app, c.previous);
  // Address and generation are taken after the publish above, so any later change comes from the
  // load under test.
  const float* before = app.current().fBuffer;
  const uint64_t generation = app.buffer.generation();

  const OpenOutcome outcome = openAndNormalize(app, path, false, c.norm);
  EXPECT_FALSE(outcome.loaded);
  float peak = 0.0f;
  std::vector<float> expected = c.previous;
  // The expected values come from normalizing a private copy in place. This ties the copying path
  // in the command to the same arithmetic and gives the peak to compare with maxval.
  normalize(expected.data(), static_cast<int64_t>(expected.size()), &peak, c.norm);
  EXPECT_EQ(outcome.maxval, peak);
  expectSameBits(test::publishedSamples(app), expected);
  EXPECT_EQ(app.buffer.generation(), generation + (c.republished ? 1 : 0));
  if (!c.republished) {
    EXPECT_EQ(app.current().fBuffer, before);
  }
}

// A peak of 0.5 is scaled when normalize is chosen and stays otherwise, while 2.0 is scaled either
// way. The peak is a magnitude, so -4.0 gives 4.0 and a divisor of 4.4. Silence and an empty
// buffer have no peak to divide by, so nothing is republished even with normalize on.
INSTANTIATE_TEST_SUITE_P(
    Cases, AfterFailedLoad,
    ::testing::Values(
        StayedCase{"RefusedQuietWithNormalize", "int16.caf", {0.5f, -0.1f}, true, true},
        StayedCase{"RefusedQuietWithout", "int16.caf", {0.5f, -0.1f}, false, false},
        StayedCase{"RefusedLoudWithout", "int16.caf", {2.0f, 0.5f}, false, true},
        StayedCase{"MissingRawLoud", "missing.raw", {-4.0f, 1.0f}, false, true},
        StayedCase{"RefusedSilenceWithNormalize", "int16.caf", {0.0f, 0.0f}, true, false},
        StayedCase{"NothingLoadedBefore", "int16.caf", {}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenCommand, RefusalShowsTheAlert) {
  const std::string path = dir / "two ch.caf";
  test::writeSoundFile(path, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 2, 48000,
                       std::vector<float>(8, 0.0f));
  const OpenOutcome outcome = openAndNormalize(app, path, false, false);
  EXPECT_EQ(outcome.status, "KO");
  ASSERT_EQ(alerts.alerts.size(), 1u);
  // The alert shows the file name without its directory and with the space written as %20.
  EXPECT_EQ(alerts.alerts[0].message, "QELP CAN'T READ THE FILE:\ntwo%20ch.caf");
}

// The halves as the window's worker calls them: the reading on its own
// thread, the completion on this one.
PreparedLoad loadOnAnotherThread(const LoadRequest& request) {
  PreparedLoad prepared;
  // The lambda holds references to the local result and to the caller's request, so the join must
  // come before the return. It keeps both alive while the thread runs and makes the finished
  // result visible to this thread.
  std::thread worker([&] { prepared = loadAndNormalize(request); });
  worker.join();
  return prepared;
}

TEST_F(OpenCommand, ReadingHalfPublishesNothingAndCompletionPublishesTheScaledBlock) {
  const std::string path = dir / "loud.raw";
  const std::vector<float> samples = {3.0f, -1.5f, 0.75f};
  test::writeFloats(path, samples);
  // A known small buffer is published first, so that any write or publication by the reading half
  // would show up in the checks before publishLoad.
  test::publish(app, {0.25f});
  const uint64_t generation = app.buffer.generation();

  PreparedLoad prepared = loadOnAnotherThread(loadRequest(app, path, false, false));
  EXPECT_EQ(app.buffer.generation(), generation);
  EXPECT_EQ(test::publishedSamples(app), std::vector<float>{0.25f});
  ASSERT_TRUE(prepared.load.block.has_value());
  // The peak is already known before publication: the reading half has measured and scaled its
  // private block, and the completion has just to hand it over.
  EXPECT_EQ(prepared.maxval, 3.0f);
  EXPECT_EQ(prepared.statusLine, "Raw data file: ");
  EXPECT_TRUE(prepared.load.alert.empty());

  // The capture starts after the worker has finished, so the exact comparison below covers the
  // completion's own lines: the path and the sample count.
  test::LogCapture log;
  const OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(outcome.maxval, 3.0f);
  EXPECT_EQ(outcome.statusLine, "Raw data file: ");
  EXPECT_EQ(app.buffer.generation(), generation + 1);
  expectSameBits(test::publishedSamples(app), scaledBy(samples, 3.0f));
  EXPECT_EQ(log.text(), path + "\n3 floats\n");
  EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(OpenCommand, RefusalIsAlertedByTheCompletionOnly) {
  const std::string path = dir / "two ch.caf";
  test::writeSoundFile(path, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 2, 48000,
                       std::vector<float>(8, 0.0f));
  PreparedLoad prepared = loadOnAnotherThread(loadRequest(app, path, false, false));
  // The reading half stores the alert text in its result instead of showing it, so the recorder
  // must still be empty at this point.
  EXPECT_TRUE(alerts.alerts.empty());
  EXPECT_FALSE(prepared.load.block.has_value());
  EXPECT_EQ(prepared.load.alert, "QELP CAN'T READ THE FILE:\ntwo%20ch.caf");
  // Copied out now because the move below gives the prepared load away, and the reason is needed
  // again for both the outcome and the alert.
  const std::string reason = prepared.load.reason;
  EXPECT_FALSE(reason.empty());

  const OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.status, "KO");
  EXPECT_EQ(outcome.reason, reason);
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].style, AlertStyle::Critical);
  EXPECT_EQ(alerts.alerts[0].title, "QELP: Error:");
  EXPECT_EQ(alerts.alerts[0].message, "QELP CAN'T READ THE FILE:\ntwo%20ch.caf");
  EXPECT_EQ(alerts.alerts[0].informative, reason);
}

// A raw file that cannot be read says why in the status line, with no alert.
TEST_F(OpenCommand, UnreadableRawFileRaisesNoAlert) {
  const OpenOutcome outcome =
      publishLoad(app, loadOnAnotherThread(loadRequest(app, dir / "missing.raw", false, false)));
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.status, "error");
  // The status line is the usual raw prefix followed by the status, which takes the place of the
  // label when the read fails.
  EXPECT_EQ(outcome.statusLine, "Raw data file: error");
  EXPECT_TRUE(alerts.alerts.empty());
}

// After a refusal the buffer that stays is the one published when the
// completion runs, not the one the load started from.
TEST_F(OpenCommand, CompletionNormalizesTheBufferPublishedThen) {
  test::publish(app, {0.5f, -0.1f});
  PreparedLoad prepared =
      loadOnAnotherThread(loadRequest(app, dir / "missing.raw", false, /*norm=*/false));
  const std::vector<float> now = {-4.0f, 1.0f};
  // Replaces the buffer between the two halves. The first one peaks at 0.5 and would stay
  // unscaled, so a maxval of 4.0 can come from the new buffer alone.
  test::publish(app, now);
  const OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.maxval, 4.0f);
  expectSameBits(test::publishedSamples(app), scaledBy(now, 4.0f));
}

TEST_F(OpenCommand, FileRateBecomesTheRunsOnlyOnPublication) {
  const std::string path = dir / "slow.caf";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(10, 0.5f), 44100.0).ok());
  PreparedLoad prepared =
      loadOnAnotherThread(loadRequest(app, path, false, false, false, RunRate::FromFile));
  EXPECT_TRUE(prepared.adoptsRate);
  EXPECT_EQ(prepared.load.rate, 44100.0);
  // The file's rate travels in the prepared load. The run keeps its own rate until publishLoad, so
  // the state does not change while a read is still under way.
  EXPECT_EQ(app.R, test::kRate);
  const OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(app.R, 44100.0);
  // The stream format carries its own copy of the rate, and it has to move together with app.R.
  EXPECT_EQ(app.streamFormat.mSampleRate, 44100.0);
}

// With the run's fixed rate, a file at another rate is refused and the run
// keeps its rate.
TEST_F(OpenCommand, FixedRateRefusesAnotherRateAndKeepsTheRun) {
  const std::string path = dir / "slow.caf";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(10, 0.5f), 44100.0).ok());
  PreparedLoad prepared = loadOnAnotherThread(loadRequest(app, path, false, false));
  // The request leaves out the rate choice here, and the default does not adopt the file's rate.
  EXPECT_FALSE(prepared.adoptsRate);
  const OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(app.R, test::kRate);
  EXPECT_EQ(alerts.alerts.size(), 1u);
}

// The seed's raw routes still load a container as raw samples, and say that
// Import decodes it.
TEST_F(OpenCommand, RawLoadOfAContainerCarriesTheImportNote) {
  // The .caf case needs rawOnly because its name would otherwise take the audio route. The other
  // three names reach the raw reader by themselves.
  const struct {
    const char* name;
    int format;
    bool rawOnly;
    const char* note;
  } cases[] = {
      {"t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false,
       "looks like a WAV file: File > Import decodes it"},
      {"t.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, false,
       "looks like an AIFF file: File > Import decodes it"},
      {"t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false,
       "looks like a FLAC file: File > Import decodes it"},
      {"t.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, true,
       "looks like a CAF file: File > Import decodes it"},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    test::writeSoundFile(path, c.format, 2, 44100, std::vector<float>(2000, 0.5f));
    const OpenOutcome outcome = openAndNormalize(app, path, false, false, c.rawOnly);
    EXPECT_TRUE(outcome.loaded) << c.name;
    EXPECT_EQ(outcome.note, c.note);
    // Nothing was decoded, so there is no import summary; the note is a hint beside a load that
    // still succeeded.
    EXPECT_EQ(outcome.importSummary, "");
  }
  const std::string raw = dir / "plain.raw";
  test::writeFloats(raw, {0.5f, 0.25f});
  EXPECT_EQ(openAndNormalize(app, raw, false, false).note, "");
}

// Import's rule: the content decides, the name never; the run's rate, or the
// file's own with RunRate::FromFile; normalize after the load as always.
TEST_F(OpenCommand, ByContentDecodesAnyNameAndNormalizes) {
  QELP_REQUIRE_PROGRAM("sox");
  const std::string path = dir / "take.raw";
  // Interleaved stereo of 4410 frames, which is 0.1 seconds at 44100 Hz.
  std::vector<float> stereo(2 * 4410);
  // Left ±0.5, right -1 (which 16 bits store exactly).
  for (size_t i = 0; i < stereo.size(); ++i) {
    // Odd positions are the right channel. For even ones i / 2 is the frame number, so the left
    // channel alternates between -0.5 and 0.5, starting with -0.5.
    stereo[i] = i % 2 == 1 ? -1.0f : ((i / 2) % 2 ? 0.5f : -0.5f);
  }
  ASSERT_TRUE(test::soxMake(path, "-D -t wav -b 16", 2, 44100, stereo, dir / "s.f32"));

  PreparedLoad prepared = loadAndNormalize(contentLoadRequest(app, path, false));
  ASSERT_TRUE(prepared.load.block.has_value()) << prepared.load.reason;
  EXPECT_EQ(prepared.importSummary, "take.raw: 16-bit WAV, 2 channels mixed, 44100 → 48000 Hz, 0:00.1");
  EXPECT_FALSE(prepared.statusLine.has_value());
  // 4410 frames at 44100 Hz become 4410 * 48000 / 44100 = 4800 at the run's rate. One sample of
  // slack is left for the resampler's rounding at the ends.
  EXPECT_NEAR(static_cast<double>(prepared.load.block->size()), 4800.0, 1.0);
  OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(app.R, 48000.0);
  EXPECT_EQ(outcome.importSummary, "take.raw: 16-bit WAV, 2 channels mixed, 44100 → 48000 Hz, 0:00.1");

  // Channel 2 at full scale at the file's rate: the peak reaches 1.0 and is scaled.
  outcome = publishLoad(app, loadAndNormalize(contentLoadRequest(app, path, false, 2, RunRate::FromFile)));
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(app.R, 44100.0);
  // At the file's own rate nothing is resampled, so the frame count is exact.
  EXPECT_EQ(app.fBuffersize(), 4410);
  EXPECT_EQ(outcome.maxval, 1.0f);
  // A peak of exactly 1.0 already counts as loud, so -1.0 is divided by 1.1 and becomes about
  // -0.909.
  EXPECT_EQ(test::publishedSamples(app)[1], -1.0f / static_cast<float>(1.0 * 1.1));
  EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(OpenCommand, ByContentFallsBackToRawOnlyForUnclaimedContent) {
  const std::string path = dir / "x.wav";
  // Bare floats under a .wav name. No container format claims these bytes, so they are read as raw
  // samples, and the peak of 0.5 leaves them unscaled.
  test::writeFloats(path, {0.5f, -0.25f, 0.125f});
  const OpenOutcome outcome = publishLoad(app, loadAndNormalize(contentLoadRequest(app, path, false)));
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(outcome.statusLine, "x.wav: read as raw 32-bit floats");
  EXPECT_EQ(test::publishedSamples(app), (std::vector<float>{0.5f, -0.25f, 0.125f}));
}

// A refusal by content: one alert, raised by the completion, the buffer kept.
TEST_F(OpenCommand, ByContentRefusalKeepsTheBuffer) {
  const std::string path = dir / "empty.wav";
  // A valid WAV header with no samples behind it. The content is recognised as WAV, so the load is
  // refused rather than falling back to raw, which would turn the header bytes into samples.
  test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, {});
  test::publish(app, {0.5f});
  PreparedLoad prepared = loadAndNormalize(contentLoadRequest(app, path, false));
  EXPECT_TRUE(alerts.alerts.empty());
  const OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.reason, "holds no samples");
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].message, "QELP CAN'T READ THE FILE:\nempty.wav");
  EXPECT_EQ(test::publishedSamples(app), std::vector<float>{0.5f});
}

}  // namespace
}  // namespace qelp
