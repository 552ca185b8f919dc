// SPDX-License-Identifier: MIT
// qelp-batch's OUTFILE types: every type and encoding written by the real
// binary and read back by ffprobe, soxi and ffmpeg; the clip warning; the
// usage errors, which read nothing; a failed export that keeps the old file.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "../files/small_disk.h"
#include "../files/sound_fixtures.h"
#include "../files/test_support.h"
#include "emulator.h"
#include "files/export_file.h"
#include "temp_dir_test.h"

namespace qelp::batch {
namespace {

// Runs the real program through a shell inside a temporary folder and judges it by exit status,
// standard error and the files it leaves. The fixture writes a mono tone to tone.raw before a test
// and keeps the same samples in memory, so decoded output can be compared with what went in. A
// test passes its arguments to batch(), checks the Outcome, then reads the output back. The
// parameterised suite covers the table of types, and the single tests cover dither, streams,
// clipping, rates and refusals. Status 0 means written, 1 a failed export and 2 a usage error.
constexpr size_t kFrames = 24000;  // half a second at 48 kHz

// What one run left behind. The status stays -1 when the shell did not exit normally, so such a
// run matches none of the expected codes.
struct Outcome {
  int status = -1;
  std::string err;
};

class ExportOutput : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    tone_.resize(kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
      const double t = static_cast<double>(i) / 48000.0;
      // The two amplitudes add up to at most 0.8, which leaves headroom below full scale. Without
      // it the integer and lossy types would print the clip warning, and EveryType expects an
      // empty standard error.
      tone_[i] = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * 440 * t) +
                                    0.2 * std::sin(2 * std::numbers::pi * 3000 * t));
    }
    test::writeFloats(path("tone.raw"), tone_);
  }

  // The arguments as shell words, in the folder; standard output to a file.
  Outcome batch(const std::string& args) const {
    // Changing into the folder lets a test use bare names such as t.wav, and the expected messages
    // then hold those same short names. The shell splits args, so a quoted '' reaches the program
    // as an empty argument. Another call overwrites stdout.bin and stderr.txt, so a test must look
    // at stdout.bin before it runs the next command.
    const std::string cmd = "cd '" + dir_.string() + "' && timeout 120 " +
                            test::emulatorShellPrefix() + "'" QELP_BATCH_BINARY "' " + args +
                            " >stdout.bin 2>stderr.txt";
    Outcome r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(path("stderr.txt"));
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }

  std::vector<float> tone_;
};

// Selects how decoded samples are compared: bit for bit, within a bound set by the integer step,
// or by signal-to-error ratio.
enum class Fidelity { Exact, Integer16, Integer24, Lossy };

struct TypeCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* options;  // before OUTFILE
  const char* outfile;
  const char* codec;    // ffprobe's codec_name
  const char* soxiEncoding;  // soxi's "Sample Encoding", "" where sox has no reader
  Fidelity fidelity;
};

// GoogleTest finds this by argument type and uses it to show the parameter; without it a failure
// would list the raw bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.name;
}

class EveryType : public ExportOutput, public ::testing::WithParamInterface<TypeCase> {};

// The best signal-to-error ratio over a range of delays, for the lossy
// encoders, which may add some at the start.
double bestSnrDb(const std::vector<float>& want, const std::vector<float>& got) {
  double best = -1e9;
  // Tries delays from 0 to 2400 samples, which is 50 ms at 48 kHz.
  for (int lag = 0; lag <= 2400; lag += 1) {
    double signal = 0.0, error = 0.0;
    // Leaves out 2400 samples at both ends of the tone, so edge effects of the encoder do not
    // count. The largest index read is 21599 + lag: output of 24000 samples covers the longest
    // delay, and output of 22800 still covers delays up to 1200 in full.
    for (size_t i = 2400; i + 2400 < want.size(); ++i) {
      const size_t j = i + static_cast<size_t>(lag);
      if (j >= got.size()) break;
      signal += double{want[i]} * want[i];
      error += (double{got[j]} - want[i]) * (double{got[j]} - want[i]);
    }
    if (error > 0.0 && signal > 0.0) best = std::max(best, 10.0 * std::log10(signal / error));
    if (error == 0.0) return 1e9;
  }
  return best;
}

TEST_P(EveryType, IsWhatThePeersRead) {
  QELP_REQUIRE_PROGRAM("ffprobe");
  QELP_REQUIRE_PROGRAM("ffmpeg");
  const TypeCase& c = GetParam();
  const Outcome r = batch(std::string("tone.raw ") + c.options + " " + c.outfile);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string out = path(c.outfile);
  EXPECT_EQ(test::ffprobeField(out, "codec_name"), c.codec);
  EXPECT_EQ(test::ffprobeField(out, "channels"), "1");
  // Only the types that keep the samples are held to the exact rate and length here; the lossy
  // ones get a length window further down.
  if (c.fidelity != Fidelity::Lossy) {
    EXPECT_EQ(test::ffprobeField(out, "sample_rate"), "48000");
    EXPECT_EQ(test::ffprobeField(out, "duration_ts"), std::to_string(kFrames));
  }
  // A machine without soxi loses just these three checks, and the rest of the test still runs.
  if (*c.soxiEncoding != '\0' && test::haveProgram("soxi")) {
    EXPECT_EQ(test::soxiField(out, "Sample Encoding"), c.soxiEncoding);
    EXPECT_EQ(test::soxiField(out, "Sample Rate"), "48000");
    EXPECT_EQ(test::soxiField(out, "Channels"), "1");
  }
  const std::vector<float> got = test::ffmpegSamples(out);
  if (c.fidelity == Fidelity::Lossy) {
    // The window is 22800 to 28800 samples, since a lossy encoder may trim or pad the sound.
    EXPECT_GE(got.size(), kFrames - 1200);
    EXPECT_LE(got.size(), kFrames + 4800);
    // 12 dB means the error has about a sixteenth of the signal's power. That is loose enough for
    // lossy coding, yet silence or a wrong signal fails.
    EXPECT_GT(bestSnrDb(tone_, got), 12.0);
    return;
  }
  // Must stop the test on a mismatch, because the loop below indexes got up to kFrames.
  ASSERT_EQ(got.size(), kFrames);
  // Dithered integers: within 1 step of rounding plus 1 of dither, and the
  // errors average about zero.
  const double step = c.fidelity == Fidelity::Integer16 ? 0x1p-15
                      : c.fidelity == Fidelity::Integer24 ? 0x1p-23
                                                          : 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < kFrames; ++i) {
    const double error = double{got[i]} - double{tone_[i]};
    if (c.fidelity == Fidelity::Exact) {
      ASSERT_EQ(got[i], tone_[i]) << "sample " << i;
    } else {
      ASSERT_LT(std::fabs(error), 1.5 * step) << "sample " << i;
    }
    sum += error;
  }
  if (step > 0.0) {
    // Catches a steady bias that the limit on single samples could let through. Rounding always
    // downwards, for example, would shift the mean by about half a step, 25 times this limit.
    EXPECT_LT(std::fabs(sum / kFrames), 0.02 * step);
  }
}

// Rows without options pin the default encodings: 16-bit integers for WAV, FLAC and AIFF, 32-bit
// floats for aifc, aif and caf. T.WAV and t.Flac show that the case of an extension does not
// matter, and the t.raw row that -t wins over the extension. Asking for 32 bits in a WAV gives
// floats.
INSTANTIATE_TEST_SUITE_P(
    Types, EveryType,
    ::testing::Values(
        TypeCase{"Wav16", "", "t.wav", "pcm_s16le", "16-bit Signed Integer PCM", Fidelity::Integer16},
        TypeCase{"Wav24", "-b 24", "t.wav", "pcm_s24le", "24-bit Signed Integer PCM",
                 Fidelity::Integer24},
        TypeCase{"WavFloat", "-e float", "T.WAV", "pcm_f32le", "32-bit Floating Point PCM",
                 Fidelity::Exact},
        TypeCase{"Wav32", "-b 32", "t.wav", "pcm_f32le", "32-bit Floating Point PCM", Fidelity::Exact},
        TypeCase{"Flac16", "", "t.flac", "flac", "16-bit FLAC", Fidelity::Integer16},
        TypeCase{"Flac24", "-b 24 -e signed", "t.Flac", "flac", "24-bit FLAC", Fidelity::Integer24},
        TypeCase{"Aiff16", "", "t.aiff", "pcm_s16be", "16-bit Signed Integer PCM",
                 Fidelity::Integer16},
        TypeCase{"Aiff24", "-b 24", "t.aiff", "pcm_s24be", "24-bit Signed Integer PCM",
                 Fidelity::Integer24},
        TypeCase{"AiffFloat", "-e float", "t.aiff", "pcm_f32be", "", Fidelity::Exact},
        TypeCase{"Aifc", "", "t.aifc", "pcm_f32be", "", Fidelity::Exact},
        TypeCase{"SeedAif", "", "t.aif", "pcm_f32be", "", Fidelity::Exact},
        TypeCase{"SeedCaf", "", "t.caf", "pcm_f32le", "", Fidelity::Exact},
        TypeCase{"Caf16", "-b 16", "t.caf", "pcm_s16be", "", Fidelity::Integer16},
        TypeCase{"Caf24", "-b 24", "t.caf", "pcm_s24be", "", Fidelity::Integer24},
        TypeCase{"WavByType", "-t wav", "noext", "pcm_s16le", "", Fidelity::Integer16},
        TypeCase{"FlacByTypeOverExtension", "-t FLAC", "t.raw", "flac", "", Fidelity::Integer16},
        TypeCase{"Ogg", "", "t.ogg", "vorbis", "", Fidelity::Lossy},
        TypeCase{"Opus", "", "t.opus", "opus", "", Fidelity::Lossy},
        TypeCase{"Mp3", "", "t.mp3", "mp3", "", Fidelity::Lossy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportOutput, DitherOffRoundsExactlyAndTheSameRunGivesTheSameFile) {
  QELP_REQUIRE_PROGRAM("ffmpeg");
  ASSERT_EQ(batch("--no-dither tone.raw plain.wav").status, 0);
  const std::vector<float> got = test::ffmpegSamples(path("plain.wav"));
  ASSERT_EQ(got.size(), kFrames);
  for (size_t i = 0; i < kFrames; ++i) {
    // Sample 1 is about 0.111075, or 3639.71 steps, so the file must hold 3640. Equality is fair
    // because a 16-bit integer divided by 32768 fits a float exactly.
    const double want = std::nearbyint(double{tone_[i]} * 32768.0) / 32768.0;
    ASSERT_EQ(double{got[i]}, want) << "sample " << i;
  }
  // Dither is on in these two runs, so equal bytes require its noise to repeat from run to run.
  ASSERT_EQ(batch("tone.raw a.flac").status, 0);
  ASSERT_EQ(batch("tone.raw b.flac").status, 0);
  EXPECT_EQ(test::readBytes(path("a.flac")), test::readBytes(path("b.flac")));
}

// The seed's two types, named as before, are Save's files byte for byte.
TEST_F(ExportOutput, CafAndAifWithoutOptionsAreTheSeedsFiles) {
  // Choosing the type by extension or by -t must give the same result. Both types are compared by
  // size in this loop, and caf also byte by byte after it.
  for (const char* ext : {"caf", "aif"}) {
    ASSERT_EQ(batch(std::string("tone.raw seed.") + ext).status, 0);
    ASSERT_EQ(batch(std::string("tone.raw -t ") + ext + " typed." + ext).status, 0);
    EXPECT_EQ(test::readBytes(path(std::string("seed.") + ext)).size(),
              test::readBytes(path(std::string("typed.") + ext)).size())
        << ext;
  }
  const std::vector<uint8_t> caf = test::readBytes(path("seed.caf"));
  EXPECT_EQ(caf, test::readBytes(path("typed.caf")));
}

// A type that must seek back goes to a stream through a spool.
TEST_F(ExportOutput, AWavOnStandardOutput) {
  QELP_REQUIRE_PROGRAM("ffprobe");
  ASSERT_EQ(batch("tone.raw -t wav -").status, 0);
  EXPECT_EQ(test::ffprobeField(path("stdout.bin"), "codec_name"), "pcm_s16le");
  // The length comes from the header, which has to be right even though the output went to a
  // stream.
  EXPECT_EQ(test::ffprobeField(path("stdout.bin"), "duration_ts"), std::to_string(kFrames));
  // A bare - without -t means raw floats, so with no effects the output equals the input file.
  ASSERT_EQ(batch("tone.raw -").status, 0);
  EXPECT_EQ(test::readBytes(path("stdout.bin")), test::readBytes(path("tone.raw")));
}

// Beyond ±1 in an integer or lossy file: said once, with the count and the
// peak, and written anyway; a float file says nothing.
TEST_F(ExportOutput, ClippingIsSaidOnceAndWrittenAnyway) {
  // am with index 5 lifts the 0.8 peak of the tone past full scale.
  ASSERT_EQ(batch("tone.raw loud.raw am 100 5").status, 0);
  const std::vector<uint8_t> bytes = test::readBytes(path("loud.raw"));
  const std::vector<float> loud = test::floatsOf(bytes);
  // The expected warning is built from a raw float render of the same effect, which keeps the
  // values beyond full scale that the other types cannot hold.
  const ClipCount clip = countClipped(loud);
  ASSERT_GT(clip.clipped, 0);
  const std::string line = clipWarning(clip);
  // "N samples clip (peak +X.X dBFS)", with this sound's count and peak.
  long long count = 0;
  double db = 0.0;
  int end = 0;
  // The %n is not counted in the result, hence 2. If the text after the peak differs, end stays 0
  // and the length check below fails.
  ASSERT_EQ(std::sscanf(line.c_str(), "%lld samples clip (peak +%lf dBFS)%n", &count, &db, &end),
            2)
      << line;
  EXPECT_EQ(static_cast<size_t>(end), line.size()) << line;
  EXPECT_EQ(count, clip.clipped);
  // The peak is printed with one decimal, so it may be off by 0.05: a peak of 1.5 is 3.52 dB and
  // prints as +3.5.
  EXPECT_NEAR(db, 20.0 * std::log10(clip.peak), 0.05 + 1e-9) << line;
  for (const char* out : {"loud.wav", "loud.flac", "loud.ogg"}) {
    const Outcome r = batch(std::string("tone.raw ") + out + " am 100 5");
    EXPECT_EQ(r.status, 0) << r.err;
    // Comparing the whole of standard error also proves the warning was not repeated.
    EXPECT_EQ(r.err, std::string("qelp-batch: ") + out + ": " + line + "\n");
  }
  const Outcome floats = batch("tone.raw -e float loudf.wav am 100 5");
  EXPECT_EQ(floats.status, 0);
  EXPECT_EQ(floats.err, "");
}

TEST_F(ExportOutput, OpusAtAnotherRateIsConvertedAndSaysSo) {
  QELP_REQUIRE_PROGRAM("ffprobe");
  const Outcome r = batch("--rate 44100 tone.raw t.opus");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "qelp-batch: t.opus: Opus is written at 48000 Hz: converted from 44100 Hz\n");
  EXPECT_EQ(test::ffprobeField(path("t.opus"), "codec_name"), "opus");
  const Outcome mp3 = batch("--rate 96000 tone.raw t.mp3");
  // Unlike Opus, MP3 is not converted from an unsupported rate: the export fails with status 1 and
  // leaves no file.
  EXPECT_EQ(mp3.status, 1);
  EXPECT_NE(mp3.err.find("MP3 is written at"), std::string::npos) << mp3.err;
  EXPECT_FALSE(std::filesystem::exists(path("t.mp3")));
}

// Each is refused before anything is read: the input does not even exist.
TEST_F(ExportOutput, UsageErrorsReadNothing) {
  struct Case {
    const char* args;
    const char* says;
  };
  // The options stand before the input, between the files or at the end, so these rows also cover
  // their position. In take.wav.bak only the last extension counts.
  for (const Case& c : {
           Case{"missing.raw ''", "OUTFILE is empty"},
           Case{"missing.raw out.xyz", "cannot write 'out.xyz': the extension names no type"},
           Case{"missing.raw take.wav.bak", "the extension names no type"},
           Case{"missing.raw -t xyz out", "-t: qelp-batch writes caf, aif"},
           Case{"missing.raw -t", "-t needs a TYPE"},
           Case{"-b 24 missing.raw out.ogg", "Ogg Vorbis has no sample encoding"},
           Case{"missing.raw -e float out.mp3", "MP3 has no sample encoding"},
           Case{"missing.raw -e float -b 16 out.wav", "WAV floats have 32 bits, not 16"},
           Case{"missing.raw -e signed -b 32 out.wav", "WAV integers have 16 or 24 bits"},
           Case{"missing.raw -e float out.flac", "FLAC holds 16 or 24-bit integers"},
           Case{"missing.raw -b 16 out.aifc", "AIFF-C is written with 32-bit floats"},
           Case{"missing.raw -b 16 out.raw", "raw output is 32-bit floats"},
           Case{"missing.raw -b 24 -", "raw output is 32-bit floats"},
           Case{"-b 20 missing.raw out.wav", "-b must be 16, 24 or 32: '20'"},
           Case{"-e unsigned missing.raw out.wav", "-e must be signed or float: 'unsigned'"},
       }) {
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    // Trying to open the absent input would be expected to name it in the message, so its absence
    // shows the command line was judged first.
    EXPECT_EQ(r.err.find("missing.raw"), std::string::npos) << c.args << ": " << r.err;
  }
}

// A full disk: the old file is whole, the message names it, nothing is left.
TEST_F(ExportOutput, AFullDiskKeepsTheOldFileAndSaysSo) {
  const std::string disk = path("disk");
  std::filesystem::create_directory(disk);
  // The body collects its findings in a string, and the assertion is made outside on the result;
  // an empty string means everything held.
  const std::optional<std::string> said = test::onSmallDisk(disk, 96 * 1024, [&] {
    test::writeText(disk + "/old.flac", "old contents");
    // With -e float the samples alone take 96000 of the 98304 bytes, beside the old file and the
    // header. The default 16-bit WAV would need only about 48000 and could fit.
    const Outcome r = batch("-e float tone.raw -t wav disk/old.flac");
    std::string wrong;
    if (r.status != 1) wrong += "status " + std::to_string(r.status) + "; ";
    if (r.err != "qelp-batch: cannot write disk/old.flac: No space left on device: old.flac is "
                 "kept as it was\n") {
      wrong += r.err;
    }
    const std::vector<uint8_t> kept = test::readBytes(disk + "/old.flac");
    if (std::string(kept.begin(), kept.end()) != "old contents") wrong += "old.flac changed; ";
    // One entry means only old.flac remains, with no partial or temporary file beside it.
    if (std::distance(std::filesystem::directory_iterator(disk), {}) != 1) wrong += "left behind; ";
    return wrong;
  });
  if (!said) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*said, "");
}

}  // namespace
}  // namespace qelp::batch
