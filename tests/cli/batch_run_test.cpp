// SPDX-License-Identifier: MIT
// qelp-batch as a user runs it: the real binary, real files, exit statuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulator.h"
#include "temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

// Runs the qelp-batch binary through a shell in a temporary directory and judges it from outside.
// A test writes its inputs with writeRaw or sox, starts the program with batch(), and checks the
// returned Outcome (exit status and standard error) and then the samples that readRaw gets back
// from the output. The runs of one test share the directory, so an output stays until a later run
// replaces it. Status 0 means the run succeeded, 1 that a file or a step was refused, and 2 that
// the command line was wrong.
struct Outcome {
  int status = -1;
  std::string err;
};

// Takes the directory dir_ and the path() helper from TempDirTest and adds the tools for raw files
// and for starting the program.
class BatchRun : public qelp::batch::TempDirTest {
 protected:
  // Writes the floats as they lie in memory, without a header, which is what the program reads as
  // raw input on a machine with the same byte order.
  void writeRaw(const std::string& name, const std::vector<float>& samples) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }

  // A file that cannot be opened gives an empty vector, just as an empty one does, so check the
  // exit status before relying on the samples. One to three bytes left over at the end are dropped
  // by the division.
  std::vector<float> readRaw(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    // memcpy avoids reading floats through a char buffer that need not be aligned for them. The
    // test for empty keeps a possibly null data() pointer out of the call.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  // Runs qelp-batch with the arguments (a shell word list) in the temp dir.
  // `feeder`, when given, is a shell command whose output is piped in.
  Outcome batch(const std::string& args, const std::string& stdoutFile = "stdout.bin",
                const std::string& feeder = "") const {
    // Changing into the directory first lets tests use short names, which then appear unchanged in
    // the messages. The arguments reach the shell unquoted, so a name with a space needs its own
    // quotes. With a feeder the shell reports the status of the last command in the pipe, the
    // program and not the feeder. timeout ends a run that hangs, with a status that no test
    // expects. stderr.txt is overwritten by each run.
    const std::string cmd = "cd '" + dir_.string() + "' && " +
                            (feeder.empty() ? std::string() : feeder + " | ") +
                            "timeout 120 " + qelp::test::emulatorShellPrefix() +
                            "'" QELP_BATCH_BINARY "' " + args + " >" + stdoutFile +
                            " 2>stderr.txt";
    Outcome r;
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. If the shell did not exit normally the
    // result is -1, which matches none of the expected values.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(path("stderr.txt"));
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }

  // Fits the given number of full periods into n samples, so the frequency is cycles times the
  // sample rate divided by n: sine(48000, 440, 0.25f) is 440 Hz at 48000 Hz. The phase is computed
  // in double and rounded once at the end.
  static std::vector<float> sine(size_t n, double cycles, float amplitude) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
      s[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * cycles * i / n));
    }
    return s;
  }
};

TEST_F(BatchRun, RawThroughRawKeepsQuietSoundsAndScalesLoudOnes) {
  // With a peak below 1.0 the samples must pass through bit for bit, hence the exact comparison.
  writeRaw("quiet.raw", {0.5f, -0.25f, 0.125f});
  ASSERT_EQ(batch("quiet.raw out.raw").status, 0);
  EXPECT_EQ(readRaw("out.raw"), (std::vector<float>{0.5f, -0.25f, 0.125f}));

  writeRaw("loud.raw", {3.0f, -1.5f});
  ASSERT_EQ(batch("loud.raw out.raw").status, 0);
  const std::vector<float> loud = readRaw("out.raw");
  ASSERT_EQ(loud.size(), 2u);
  // The peak of 3.0 makes the divisor 3.0 * 1.1 = 3.3, so the loudest sample ends near 0.909.
  // FLOAT_EQ leaves room for the last bits of the division.
  EXPECT_FLOAT_EQ(loud[0], 3.0f / static_cast<float>(3.0 * 1.1));

  // --normalize applies the same scaling to a sound that would otherwise be left alone: 0.5 / 0.55
  // is again about 0.909.
  ASSERT_EQ(batch("--normalize quiet.raw out.raw").status, 0);
  EXPECT_FLOAT_EQ(readRaw("out.raw")[0], 0.5f / static_cast<float>(0.5 * 1.1));
}

TEST_F(BatchRun, SwapReversesTheBytesOfEverySample) {
  // 0x3F800000 is 1.0 as a 32-bit float with its high byte first. Without the swap a little-endian
  // machine would read a tiny number close to 0.
  const unsigned char bigEndianOne[] = {0x3F, 0x80, 0x00, 0x00};
  std::ofstream(path("be.raw"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bigEndianOne), 4);
  ASSERT_EQ(batch("--swap be.raw out.raw").status, 0);
  // 1.0 reaches the scaling threshold, so the open command scales it.
  EXPECT_EQ(readRaw("out.raw"), (std::vector<float>{1.0f / static_cast<float>(1.1)}));
}

TEST_F(BatchRun, DashWritesExactlyTheSamplesToStandardOutput) {
  writeRaw("in.raw", {0.25f, 0.5f, -0.75f});
  // Standard output goes to a file here. Any message of four bytes or more printed there would
  // show up as extra samples.
  ASSERT_EQ(batch("in.raw -", "piped.bin").status, 0);
  EXPECT_EQ(readRaw("piped.bin"), (std::vector<float>{0.25f, 0.5f, -0.75f}));
  ASSERT_EQ(batch("in.raw -n", "quiet.bin").status, 0);
  EXPECT_TRUE(readRaw("quiet.bin").empty());
}

TEST_F(BatchRun, RevertUndoesTheLastStepAndRevertAgainRedoesIt) {
  writeRaw("in.raw", sine(4000, 10, 0.5f));
  // This run is the reference for the redo below; the input file itself is the reference for the
  // undo.
  ASSERT_EQ(batch("in.raw am.raw am 1000 1").status, 0);
  ASSERT_EQ(batch("in.raw back.raw am 1000 1 revert").status, 0);
  ASSERT_EQ(batch("in.raw again.raw am 1000 1 revert revert").status, 0);
  EXPECT_EQ(readRaw("back.raw"), readRaw("in.raw"));
  EXPECT_EQ(readRaw("again.raw"), readRaw("am.raw"));
  // If am changed nothing, the two comparisons above would hold without revert doing anything.
  EXPECT_NE(readRaw("am.raw"), readRaw("in.raw"));

  // A revert with no snapshot leaves the sound alone.
  ASSERT_EQ(batch("in.raw plain.raw revert").status, 0);
  EXPECT_EQ(readRaw("plain.raw"), readRaw("in.raw"));
}

TEST_F(BatchRun, AChainEndingInRevertEqualsTheChainWithoutItsLastStep) {
  writeRaw("in.raw", sine(6000, 37, 0.7f));
  ASSERT_EQ(batch("in.raw ab.raw resample 2 usb 300 1").status, 0);
  // revert must bring back the sound as it was after usb, not the original input. Each step
  // therefore needs its own snapshot of what came before it.
  const Outcome full = batch("in.raw abc.raw resample 2 usb 300 1 hd 2+4 100 0.998 0.5 1 2 1 0.5 revert");
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(readRaw("abc.raw"), readRaw("ab.raw"));
  // Doubling 6000 samples gives 2 * 5999 = 11998, not 12000: the result grows with the intervals
  // between samples rather than with their count.
  EXPECT_EQ(readRaw("ab.raw").size(), 2u * (6000 - 1));
}

TEST_F(BatchRun, HeldEntriesAreNamedOnStandardError) {
  writeRaw("in.raw", sine(30000, 50, 0.5f));
  // An envelope rate of 2 is below the lowest allowed one. The step runs with 4 instead, so the
  // status stays 0 and the note is the one sign of the change.
  const Outcome pm = batch("in.raw out.raw pm 440 1 2");
  ASSERT_EQ(pm.status, 0);
  EXPECT_NE(pm.err.find("pm: envelope rate held to 4"), std::string::npos) << pm.err;

  // Four entries are out of range at once, and each needs its own note. Compression 0.1 is raised
  // to 0.2, printed as 0.200000003 because that is the nearest float shown with nine digits.
  const Outcome hd = batch("in.raw out.raw hd 2 5000 1 0.5 0 0 2 0.1");
  ASSERT_EQ(hd.status, 0);
  for (const char* line : {"hd: attack held to 1000", "hd: slope held to 0.998",
                           "hd: knee held to 1", "hd: compression held to 0.200000003"}) {
    EXPECT_NE(hd.err.find(line), std::string::npos) << line << " in:\n" << hd.err;
  }
  const Outcome none = batch("in.raw none.raw hd none 100 0.9 1 0 0 1 1");
  ASSERT_EQ(none.status, 0);
  EXPECT_EQ(readRaw("none.raw"), readRaw("in.raw")) << "no harmonic selected changes nothing";
}

TEST_F(BatchRun, GainNormalizeAndLoudness) {
  const std::vector<float> in = sine(48000, 440, 0.25f);
  writeRaw("in.raw", in);
  ASSERT_EQ(batch("in.raw gain.raw gain -6").status, 0);
  const std::vector<float> gain = readRaw("gain.raw");
  ASSERT_EQ(gain.size(), in.size());
  // -6 dB is a factor of about 0.501. It is computed in double and rounded to float before
  // multiplying, and the samples are compared exactly, so the program has to apply its gain with
  // the same rounding.
  const float factor = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  for (size_t i = 0; i < in.size(); i++) ASSERT_EQ(gain[i], in[i] * factor) << i;

  // norm without DBFS: -0.1 dBFS; a revert after it gives the input back.
  ASSERT_EQ(batch("in.raw norm.raw norm").status, 0);
  float peak = 0.0f;
  for (float v : readRaw("norm.raw")) peak = std::max(peak, std::fabs(v));
  // -0.1 dBFS is a peak of about 0.98855.
  EXPECT_NEAR(peak, std::pow(10.0, -0.1 / 20.0), 1e-6);
  ASSERT_EQ(batch("in.raw back.raw norm -3 revert").status, 0);
  // The samples must match exactly, which a snapshot gives; undoing the gain by a second
  // multiplication could leave rounding errors.
  EXPECT_EQ(readRaw("back.raw"), in);

  // All three levels are outside their ranges, in both directions, and the run still succeeds with
  // the limits in their place.
  const Outcome held = batch("in.raw held.raw norm 2 loudness -80 gain 100");
  ASSERT_EQ(held.status, 0) << held.err;
  for (const char* line : {"norm: peak held to 0", "loudness: loudness held to -70",
                           "gain: gain held to 96"}) {
    EXPECT_NE(held.err.find(line), std::string::npos) << line << " in:\n" << held.err;
  }

  // The skip comes this late because the measurement below is the one part that needs ffmpeg;
  // everything above has been checked by then.
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  ASSERT_EQ(batch("--rate 48000 in.raw loud.raw loudness -23").status, 0);
  // ffmpeg serves as an independent meter. Raw samples carry no rate, so 48000 must be given both
  // here and to ffmpeg. From its summary, grep and tail keep the line with the integrated
  // loudness.
  const std::string measure = "cd '" + dir_.string() +
                              "' && ffmpeg -nostats -hide_banner -f f32le -ar 48000 -ac 1 -i "
                              "loud.raw -af ebur128 -f null - 2>&1 | grep -A1 'Integrated "
                              "loudness:' | tail -1 >lufs.txt";
  ASSERT_EQ(std::system(measure.c_str()), 0);
  std::ifstream said(path("lufs.txt"));
  std::string label;
  double lufs = 0.0;
  said >> label >> lufs;
  // The shell returns the status of tail, so a failed measurement can get past the ASSERT above.
  // The label shows that the expected line was really read. The tolerance of 0.1 matches the
  // single decimal that ffmpeg prints.
  EXPECT_EQ(label, "I:");
  EXPECT_NEAR(lufs, -23.0, 0.1);
}

TEST_F(BatchRun, GainRefusalsExitOne) {
  writeRaw("silent.raw", std::vector<float>(48000, 0.0f));
  // 9600 samples are 0.2 s at 48000 Hz, shorter than the 0.4 s blocks of the standard loudness
  // measure.
  writeRaw("brief.raw", sine(9600, 40, 0.5f));
  struct Case {
    const char* args;
    const char* says;
  };
  // With --rate 8 the same file lasts 1200 s, so its length is no obstacle and the rate is what
  // gets refused. In the last row eight gains of 96 dB take the peak of 0.5 to about 1.3e38, still
  // a float; the ninth goes past the largest one, about 3.4e38.
  for (const Case& c : {
           Case{"silent.raw out.raw norm", "norm: The sound is silent"},
           Case{"silent.raw out.raw loudness -23", "loudness: The sound is silent"},
           Case{"brief.raw out.raw loudness -23", "loudness: The sound is too short or too quiet"},
           Case{"--rate 8 brief.raw out.raw loudness -23",
                "loudness: The loudness cannot be measured at a rate of 8 Hz."},
           Case{"brief.raw out.raw gain 96 gain 96 gain 96 gain 96 gain 96 gain 96 gain 96 gain 96 "
                "gain 96",
                "gain: The result would not be finite"},
       }) {
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ":\n" << r.err;
    // Every row must fail before anything is written, and no earlier run made this file, so its
    // presence would point to a partial output.
    EXPECT_FALSE(fs::exists(path("out.raw"))) << c.args;
  }
}

// Entries whose result would not be finite, and a sound too short for pm:
// exit 1 with the reason, and no output file. A malformed number names its
// argument (exit 2).
TEST_F(BatchRun, AttacksOnTheRangesAreRefusedWithAReason) {
  writeRaw("in.raw", sine(2400, 15, 0.9f));
  writeRaw("long.raw", sine(20000, 183, 0.9f));
  writeRaw("short.raw", sine(6000, 55, 0.5f));
  // After the gains the top samples stand at about 3.2e38, still finite. resample 2 can fail here
  // if a value it computes between samples rises some 7 percent above them, as interpolation may
  // do next to a sharp edge.
  writeRaw("step.raw", {0.0f, 0.0f, 0.9f, 0.9f, 0.9f, 0.0f, 0.0f, 0.0f});
  const std::string notFinite =
      "The result would not be finite: these settings take the sound beyond 32-bit floats.";
  // 8 x 96 dB + 3 dB: the step's top at about 3.2e38.
  const std::string toTheTop =
      "gain 96 gain 96 gain 96 gain 96 gain 96 gain 96 gain 96 gain 96 gain 3 ";
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  // 3.4e38 is just below the largest float, so it parses as an INDEX and the overflow appears in
  // the result: status 1, not 2. An index of 1e10 is harmless once but multiplies up along the
  // chain. short.raw has exactly 6000 samples, one fewer than pm needs at 8 Hz. The last row fails
  // in the parser and so gives 2.
  for (const Case& c : {
           Case{"in.raw out.raw am 300 3.4e38", 1, "qelp-batch: am: " + notFinite},
           Case{"in.raw out.raw am 300 1e10 am 300 1e10 am 300 1e10 am 300 1e10 am 300 1e10", 1,
                "qelp-batch: am: " + notFinite},
           Case{"long.raw out.raw pm 3e38 1 8", 1, "qelp-batch: pm: " + notFinite},
           Case{"long.raw out.raw gain 6 pm 300 3.4e38 8", 1, "qelp-batch: pm: " + notFinite},
           Case{"long.raw out.raw gain 90 hd 2 100 0.9 3e38 0 0 1 1", 1,
                "qelp-batch: hd: " + notFinite},
           Case{"step.raw out.raw " + toTheTop + "resample 2", 1,
                "qelp-batch: resample: " + notFinite},
           Case{"short.raw out.raw pm 300 0 8", 1,
                "qelp-batch: pm: The sound is too short for an envelope rate of 8 Hz: it needs "
                "more than 6000 samples."},
           Case{"in.raw out.raw play 1e", 2, "qelp-batch: play: SECONDS is not a number: '1e'"},
       }) {
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ":\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ":\n" << r.err;
    EXPECT_FALSE(fs::exists(path("out.raw"))) << c.args;
  }
  // One sample more than a segment runs; so does a large index whose result
  // fits.
  writeRaw("enough.raw", sine(6001, 55, 0.5f));
  EXPECT_EQ(batch("enough.raw out.raw pm 300 0 8").status, 0);
  // Two steps of 1e10 bring the sound to the order of 1e20, far inside the float range, so a large
  // index alone is no reason to refuse.
  const Outcome large = batch("in.raw out.raw am 300 1e10 am 300 1e10");
  EXPECT_EQ(large.status, 0) << large.err;
  for (const float v : readRaw("out.raw")) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(BatchRun, UsageErrorsExitTwoAndTouchNothing) {
  writeRaw("in.raw", {0.5f});
  // The empty string runs the program without arguments. gain 1e39 is refused because no float can
  // hold it, whereas gain 100 is a usable number that is held to 96 and exits 0.
  for (const char* args :
       {"", "in.raw", "in.raw out.raw twirl", "in.raw out.raw am 0 1", "in.raw out.raw lsb 100 -1",
        "in.raw out.raw resample x", "in.raw out.raw resample 0", "in.raw out.raw am inf 1",
        "--rate 1e300 in.raw out.raw", "--rate 44100.7 in.raw out.raw", "in.raw out.raw gain nan",
        "in.raw out.raw norm inf", "in.raw out.raw loudness", "in.raw out.raw gain 1e39"}) {
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_FALSE(fs::exists(path("out.raw"))) << args;
    EXPECT_NE(r.err.find("qelp-batch:"), std::string::npos) << args;
  }
}

TEST_F(BatchRun, FailuresExitOneWithAMessage) {
  writeRaw("in.raw", {0.5f, 0.25f, 0.125f});
  struct Case {
    const char* args;
    const char* says;
  };
  // These command lines are well formed and fail when the work is done, on reading, in a step or
  // on writing, so the status is 1 instead of 2.
  for (const Case& c : {
           Case{"missing.raw out.raw", "cannot read missing.raw"},
           Case{"in.raw out.raw resample 2", "resample:"},  // three samples only
           Case{"in.raw no/such/dir/out.raw", "cannot write no/such/dir/out.raw"},
       }) {
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ":\n" << r.err;
  }
  // Three bytes are less than one sample, so nothing remains to load. With at least one whole
  // sample the leftover bytes are ignored with a note instead.
  std::ofstream(path("tiny.raw"), std::ios::binary).write("abc", 3);
  EXPECT_EQ(batch("tiny.raw out.raw").status, 1);
}

// A refusal is said once, in qelp-batch's own line (not also as the
// window's alert text); an audio file at another rate than --rate is
// converted, not refused.
TEST_F(BatchRun, RefusalIsSaidOnceAndOtherRatesAreConverted) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  // 0.01 s at 44100 Hz makes 441 samples. The space in the name also checks that such a path
  // survives the command line.
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -e floating-point -b 32 '" + path("my tone.caf") +
                         "' synth 0.01 sine 440")
                            .c_str()),
            0);
  // trim 0 0 keeps nothing, which leaves a valid WAV header without samples.
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + path("empty.wav") + "' trim 0 0").c_str()),
            0);
  Outcome r = batch("'empty.wav' out.raw");
  EXPECT_EQ(r.status, 1);
  // Standard error is compared as a whole, so a second line with the same news would fail the
  // test.
  EXPECT_EQ(r.err, "qelp-batch: refused empty.wav: holds no samples\n");
  r = batch("--rate 48000 'my tone.caf' out.raw");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // 441 samples at 44100 Hz become 441 * 48000 / 44100 = 480.
  EXPECT_EQ(readRaw("out.raw").size(), 480u);
  // Without --rate the file's own rate is the run's rate.
  EXPECT_EQ(batch("'my tone.caf' out.caf").status, 0);
}

// "-" reads raw samples from standard input, as a pipe, with --swap applied.
TEST_F(BatchRun, DashReadsRawSamplesFromAPipe) {
  writeRaw("in.raw", {0.25f, 0.5f, -0.75f});
  const Outcome r = batch("- out.raw", "stdout.bin", "cat in.raw");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readRaw("out.raw"), (std::vector<float>{0.25f, 0.5f, -0.75f}));

  // 0x3F000000 is 0.5 with its high byte first. It is below the scaling threshold, so it comes
  // back exactly.
  const unsigned char bigEndianHalf[] = {0x3F, 0x00, 0x00, 0x00};
  std::ofstream(path("be.raw"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bigEndianHalf), 4);
  ASSERT_EQ(batch("--swap - out.raw", "stdout.bin", "cat be.raw").status, 0);
  EXPECT_EQ(readRaw("out.raw"), (std::vector<float>{0.5f}));
}

// A FIFO named as a CAF file, with a writer: read once, at the file's own rate.
TEST_F(BatchRun, FifoNamedAsCafIsReadOnce) {
  writeRaw("in.raw", sine(4800, 10, 0.5f));
  ASSERT_EQ(batch("--rate 44100 in.raw tone.caf").status, 0);
  ASSERT_EQ(mkfifo(path("x.caf").c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened too, so the writer runs in the background.
  // It sends the file once; a program that opened the FIFO a second time would wait for data that
  // never comes, until a timeout ends it. The writer's own timeout stops it if nobody reads.
  const Outcome r = batch("x.caf out.caf", "stdout.bin", "(timeout 60 sh -c 'cat tone.caf > x.caf' &)");
  ASSERT_EQ(r.status, 0) << r.err;
  // If out.caf held any rate but 44100, this run would convert it and the samples would no longer
  // match the input.
  ASSERT_EQ(batch("--rate 44100 out.caf out.raw").status, 0);
  EXPECT_EQ(readRaw("out.raw"), readRaw("in.raw"));
}

TEST_F(BatchRun, TrailingBytesAreNamedWithoutVerbose) {
  // The length is passed because the leading zero bytes would end a C string. They form one sample
  // of 0.0, which loads, and abc is the remainder.
  std::ofstream(path("odd.raw"), std::ios::binary).write("\0\0\0\0abc", 7);
  const Outcome r = batch("odd.raw out.raw");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("qelp-batch: odd.raw: the last 3 bytes are not a whole 4-byte sample and "
                       "were ignored"),
            std::string::npos)
      << r.err;
}

// Each refusal names its reason, without -v.
TEST_F(BatchRun, RefusalsSayWhatIsWrong) {
  fs::create_directory(path("d.caf"));
  fs::create_directory(path("adir"));
  writeRaw("in.raw", std::vector<float>(48000, 0.25f));
  ASSERT_EQ(batch("in.raw q.aif").status, 0);
  // The header still promises 48000 samples. Of the 96048 bytes left, 96 come before the samples,
  // and the other 95952 hold 95952 / 4 = 23988 of them.
  fs::resize_file(path("q.aif"), 96048);
  ASSERT_EQ(batch("in.raw locked.caf").status, 0);
  fs::permissions(path("locked.caf"), fs::perms::none);
  struct Case {
    const char* args;
    const char* says;
    bool needsNonRoot;
  };
  // Both directories must give the same reason, whether or not the name looks like an audio file.
  // The truncated file is tried with another --rate as well, where the damage must still be
  // reported instead of a shortened sound being converted.
  for (const Case& c : {
           Case{"missing.caf out.raw",
                "qelp-batch: cannot read missing.caf: No such file or directory", false},
           Case{"d.caf out.raw", "qelp-batch: cannot read d.caf: Is a directory", false},
           Case{"adir out.raw", "qelp-batch: cannot read adir: Is a directory", false},
           Case{"q.aif out.raw",
                "qelp-batch: refused q.aif: truncated: the header promises 48000 samples, the "
                "file holds 23988",
                false},
           Case{"--rate 44100 q.aif out.raw", "refused q.aif: truncated", false},
           Case{"locked.caf out.raw", "qelp-batch: cannot read locked.caf: Permission denied",
                true},
       }) {
    if (c.needsNonRoot && geteuid() == 0) continue;  // root reads any file
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ":\n" << r.err;
  }
}

// What the seed refused (stereo, 16-bit, another rate) loads by content.
TEST_F(BatchRun, PeerFilesOfAnyKindLoad) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  // The file has 441 frames of two channels. The 441 samples expected below show that the channels
  // were mixed into one and not strung together.
  ASSERT_EQ(std::system(("sox -n -b 16 -r 44100 -c 2 '" + path("s.caf") + "' synth 0.01 sine 440")
                            .c_str()),
            0);
  Outcome r = batch("s.caf out.raw");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readRaw("out.raw").size(), 441u);
  r = batch("--rate 48000 s.caf out.raw");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readRaw("out.raw").size(), 480u);
}

// A stored rate no run may have is refused when read, whether or not --rate
// is given, and never reaches a conversion to an integer.
TEST_F(BatchRun, ContainerRateNoRunMayHaveIsRefused) {
  writeRaw("in.raw", std::vector<float>(100, 0.25f));
  ASSERT_EQ(batch("in.raw n.aif").status, 0);
  std::fstream f(path("n.aif"), std::ios::binary | std::ios::in | std::ios::out);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  // An AIFF file keeps its rate in the COMM chunk as an 80-bit float. Before it come the id and
  // the size (4 bytes each), the channel count (2), the frame count (4) and the sample size (2),
  // 16 bytes in all.
  const size_t comm = bytes.find("COMM");
  ASSERT_NE(comm, std::string::npos);
  // The exponent bits are all ones and the fraction is not zero, which makes a NaN. The bytes not
  // listed are zero.
  const char nan[10] = {0x7f, static_cast<char>(0xff), static_cast<char>(0xc0)};
  f.seekp(static_cast<std::streamoff>(comm + 16));
  f.write(nan, sizeof nan);
  // Closing writes the patched bytes out before the program opens the file.
  f.close();
  for (const char* args : {"n.aif out.raw", "--rate 48000 n.aif out.raw"}) {
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("qelp-batch: refused n.aif: the sample rate nan is not a finite number"),
              std::string::npos)
        << args << ":\n" << r.err;
  }
}

// The input side by content: a table of peer files under names that say
// nothing, each at its own rate, mixed, one channel, or converted.
TEST_F(BatchRun, InputIsDecodedByContentWhateverItsName) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  // Left 0.5, right -0.25: constant, so every decode gives exact values.
  std::vector<float> frames;
  for (int i = 0; i < 4410; ++i) frames.insert(frames.end(), {0.5f, -0.25f});
  writeRaw("stereo.f32", frames);
  // The options stand after the input and before the output name, so they describe the file to be
  // made. -D turns off dither, which would otherwise add noise to the constant levels.
  const auto make = [&](const std::string& name, const std::string& options) {
    return std::system(("sox -t f32 -r 44100 -c 2 '" + path("stereo.f32") + "' -D " + options +
                        " '" + path(name) + "'")
                           .c_str()) == 0;
  };
  struct Case {
    const char* file;
    const char* options;
  };
  // The names mislead on purpose: WAV data is called .raw and .mp3, FLAC is called .caf, and the
  // AIFF file has no extension.
  for (const Case& c : {Case{"a.raw", "-t wav -b 16"}, Case{"b.caf", "-t flac -b 24"},
                        Case{"c", "-t aiff -b 16"}, Case{"d.mp3", "-t wav -e floating-point"}}) {
    ASSERT_TRUE(make(c.file, c.options)) << c.file;
    struct Run {
      std::string args;
      size_t frames;
      float value;  // of the middle sample
    };
    // The mix is the average, (0.5 - 0.25) / 2 = 0.125. Converting 4410 frames to 48000 Hz gives
    // 4800.
    for (const Run& run : {Run{"", 4410, 0.125f}, Run{"--channel 1 ", 4410, 0.5f},
                           Run{"--channel 2 ", 4410, -0.25f}, Run{"--rate 48000 ", 4800, 0.125f}}) {
      const Outcome r = batch(run.args + c.file + " out.raw");
      ASSERT_EQ(r.status, 0) << c.file << " " << run.args << r.err;
      EXPECT_EQ(r.err, "");
      const std::vector<float> out = readRaw("out.raw");
      ASSERT_EQ(out.size(), run.frames) << c.file << " " << run.args;
      // The middle sample is far from both ends, where a rate conversion can disturb even a
      // constant level.
      EXPECT_NEAR(out[out.size() / 2], run.value, 1e-4) << c.file << " " << run.args;
    }
  }
  // The run's rate is the file's: an output CAF keeps 44100 Hz.
  ASSERT_EQ(batch("c out.caf").status, 0);
  ASSERT_EQ(batch("--rate 44100 -t raw out.caf probe.raw").status, 0);
  // The number of channels is known once the file is read, so this is a refusal with status 1;
  // --channel 0 already fails as a usage error.
  const Outcome r = batch("--channel 3 c out.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qelp-batch: refused c: channel 3 was asked for: the file has 2 channels\n");
}

// -t raw reads any content as raw floats; standard input is raw unless -t
// names a container; a container type refuses content that is none.
TEST_F(BatchRun, TypeBeforeInfileChoosesTheReader) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 '" + path("t.wav") +
                         "' synth 0.1 sine 440 2>/dev/null")
                            .c_str()),
            0);
  const size_t bytes = fs::file_size(path("t.wav"));
  ASSERT_EQ(batch("-t raw t.wav out.raw").status, 0);
  // Read as raw, the header counts as samples too, so the result follows from the file size in
  // bytes and not from the 4800 samples of the tone.
  EXPECT_EQ(readRaw("out.raw").size(), bytes / 4);
  ASSERT_EQ(batch("- out.raw", "stdout.bin", "cat t.wav").status, 0);
  EXPECT_EQ(readRaw("out.raw").size(), bytes / 4);
  // With the type named, the same bytes from the pipe are decoded: 0.1 s at 48000 Hz is 4800
  // samples.
  Outcome r = batch("-t wav - out.raw", "stdout.bin", "cat t.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readRaw("out.raw").size(), 4800u);
  writeRaw("in.raw", {0.5f, 0.25f});
  r = batch("-t flac in.raw out.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qelp-batch: refused in.raw: not an audio file that Import decodes\n");
  r = batch("-t wav - out.raw", "stdout.bin", "cat in.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qelp-batch: refused -: not an audio file that Import decodes\n");
  // An unknown type name is a mistake in the command line and gives 2. A second channel that raw
  // input does not have is found during the run and gives 1.
  EXPECT_EQ(batch("-t wave t.wav out.raw").status, 2);
  EXPECT_EQ(batch("--channel 2 - out.raw", "stdout.bin", "cat in.raw").status, 1);
}

// --info: the file as stored, all channels, on standard output, no OUTFILE;
// the info step: the sound at that point, on standard error.
TEST_F(BatchRun, InfoDescribesTheFileAndTheSound) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  // Left at 0.5, right at -1 (full scale), 1 s at 44100 Hz, 24-bit.
  std::vector<float> frames;
  for (int i = 0; i < 44100; ++i) frames.insert(frames.end(), {0.5f, -1.0f});
  writeRaw("stereo.f32", frames);
  ASSERT_EQ(std::system(("sox -t f32 -r 44100 -c 2 '" + path("stereo.f32") + "' -D -b 24 '" +
                         path("in.wav") + "'")
                            .c_str()),
            0);
  Outcome r = batch("--info in.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream out(path("stdout.bin"));
  const std::string info((std::istreambuf_iterator<char>(out)), {});
  // The RMS takes both channels together: the mean square is (0.25 + 1) / 2 = 0.625, or -2.04 dB.
  // A sample at exactly full scale gives a peak of 0.00 dBFS and does not count as over.
  EXPECT_EQ(info,
            "Input File     : 'in.wav'\n"
            "Type           : WAV\n"
            "Encoding       : 24-bit\n"
            "Sample Rate    : 44100 Hz\n"
            "Channels       : 2\n"
            "Frames         : 44100\n"
            "Duration       : 0:01.0\n"
            "Peak           : 0.00 dBFS\n"
            "RMS            : -2.04 dBFS\n"
            "Over 0 dBFS    : 0 samples\n");
  // Floats beyond full scale are counted.
  writeRaw("loud.raw", {2.0f, -0.5f, 1.5f, 0.0f});
  // Raw data has no rate of its own, so the report shows the one from --rate. The peak of 2.0 is
  // +6.02 dBFS, and 2.0 and 1.5 are the two samples over full scale.
  r = batch("--info --rate 8000 loud.raw");
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream loud(path("stdout.bin"));
  const std::string text((std::istreambuf_iterator<char>(loud)), {});
  EXPECT_NE(text.find("Type           : raw\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Sample Rate    : 8000 Hz\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Peak           : +6.02 dBFS\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Over 0 dBFS    : 2 samples\n"), std::string::npos) << text;

  // The step, after the mix (0.5 and -1 average to -0.25), with '-' output intact.
  r = batch("in.wav - info");
  ASSERT_EQ(r.status, 0) << r.err;
  // One sample per frame and nothing else: the report must stay out of standard output, where it
  // would corrupt the sound.
  EXPECT_EQ(readRaw("stdout.bin").size(), 44100u);
  EXPECT_NE(r.err.find("Sound          : at step 1 of 1\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Sample Rate    : 44100 Hz\nChannels       : 1\nFrames         : 44100\n"),
            std::string::npos)
      << r.err;
  // The level is that of the mixed sound: 0.25 is -12.04 dBFS, although the stored file peaks at
  // 0.
  EXPECT_NE(r.err.find("Peak           : -12.04 dBFS\n"), std::string::npos) << r.err;

  r = batch("--info missing.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qelp-batch: cannot read missing.wav: No such file or directory\n");
}

}  // namespace
