// qelp-batch as a user runs it: the real binary, real files, exit statuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Outcome {
  int status = -1;
  std::string err;
};

class BatchRun : public qelp::batch::TempDirTest {
 protected:
  void writeRaw(const std::string& name, const std::vector<float>& samples) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }

  std::vector<float> readRaw(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  // Runs qelp-batch with the arguments (a shell word list) in the temp dir.
  // `feeder`, when given, is a shell command whose output is piped in.
  Outcome batch(const std::string& args, const std::string& stdoutFile = "stdout.bin",
                const std::string& feeder = "") const {
    const std::string cmd = "cd '" + dir_.string() + "' && " +
                            (feeder.empty() ? std::string() : feeder + " | ") +
                            "timeout 120 " + qelp::test::emulatorShellPrefix() +
                            "'" QELP_BATCH_BINARY "' " + args + " >" + stdoutFile +
                            " 2>stderr.txt";
    Outcome r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(path("stderr.txt"));
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }

  static std::vector<float> sine(size_t n, double cycles, float amplitude) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
      s[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * cycles * i / n));
    }
    return s;
  }
};

TEST_F(BatchRun, RawThroughRawKeepsQuietSoundsAndScalesLoudOnes) {
  writeRaw("quiet.raw", {0.5f, -0.25f, 0.125f});
  ASSERT_EQ(batch("quiet.raw out.raw").status, 0);
  EXPECT_EQ(readRaw("out.raw"), (std::vector<float>{0.5f, -0.25f, 0.125f}));

  writeRaw("loud.raw", {3.0f, -1.5f});
  ASSERT_EQ(batch("loud.raw out.raw").status, 0);
  const std::vector<float> loud = readRaw("out.raw");
  ASSERT_EQ(loud.size(), 2u);
  EXPECT_FLOAT_EQ(loud[0], 3.0f / static_cast<float>(3.0 * 1.1));

  ASSERT_EQ(batch("--normalize quiet.raw out.raw").status, 0);
  EXPECT_FLOAT_EQ(readRaw("out.raw")[0], 0.5f / static_cast<float>(0.5 * 1.1));
}

TEST_F(BatchRun, SwapReversesTheBytesOfEverySample) {
  const unsigned char bigEndianOne[] = {0x3F, 0x80, 0x00, 0x00};
  std::ofstream(path("be.raw"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bigEndianOne), 4);
  ASSERT_EQ(batch("--swap be.raw out.raw").status, 0);
  // 1.0 reaches the scaling threshold, so the open command scales it.
  EXPECT_EQ(readRaw("out.raw"), (std::vector<float>{1.0f / static_cast<float>(1.1)}));
}

TEST_F(BatchRun, DashWritesExactlyTheSamplesToStandardOutput) {
  writeRaw("in.raw", {0.25f, 0.5f, -0.75f});
  ASSERT_EQ(batch("in.raw -", "piped.bin").status, 0);
  EXPECT_EQ(readRaw("piped.bin"), (std::vector<float>{0.25f, 0.5f, -0.75f}));
  ASSERT_EQ(batch("in.raw -n", "quiet.bin").status, 0);
  EXPECT_TRUE(readRaw("quiet.bin").empty());
}

TEST_F(BatchRun, RevertUndoesTheLastStepAndRevertAgainRedoesIt) {
  writeRaw("in.raw", sine(4000, 10, 0.5f));
  ASSERT_EQ(batch("in.raw am.raw am 1000 1").status, 0);
  ASSERT_EQ(batch("in.raw back.raw am 1000 1 revert").status, 0);
  ASSERT_EQ(batch("in.raw again.raw am 1000 1 revert revert").status, 0);
  EXPECT_EQ(readRaw("back.raw"), readRaw("in.raw"));
  EXPECT_EQ(readRaw("again.raw"), readRaw("am.raw"));
  EXPECT_NE(readRaw("am.raw"), readRaw("in.raw"));

  // A revert with no snapshot leaves the sound alone.
  ASSERT_EQ(batch("in.raw plain.raw revert").status, 0);
  EXPECT_EQ(readRaw("plain.raw"), readRaw("in.raw"));
}

TEST_F(BatchRun, AChainEndingInRevertEqualsTheChainWithoutItsLastStep) {
  writeRaw("in.raw", sine(6000, 37, 0.7f));
  ASSERT_EQ(batch("in.raw ab.raw resample 2 usb 300 1").status, 0);
  const Outcome full = batch("in.raw abc.raw resample 2 usb 300 1 hd 2+4 100 0.998 0.5 1 2 1 0.5 revert");
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(readRaw("abc.raw"), readRaw("ab.raw"));
  EXPECT_EQ(readRaw("ab.raw").size(), 2u * (6000 - 1));
}

TEST_F(BatchRun, HeldEntriesAreNamedOnStandardError) {
  writeRaw("in.raw", sine(30000, 50, 0.5f));
  const Outcome pm = batch("in.raw out.raw pm 440 1 2");
  ASSERT_EQ(pm.status, 0);
  EXPECT_NE(pm.err.find("pm: envelope rate held to 4"), std::string::npos) << pm.err;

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

TEST_F(BatchRun, UsageErrorsExitTwoAndTouchNothing) {
  writeRaw("in.raw", {0.5f});
  for (const char* args :
       {"", "in.raw", "in.raw out.raw twirl", "in.raw out.raw am 0 1", "in.raw out.raw lsb 100 -1",
        "in.raw out.raw resample x", "in.raw out.raw resample 0", "in.raw out.raw am inf 1",
        "--rate 1e300 in.raw out.raw", "--rate 44100.7 in.raw out.raw"}) {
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
  for (const Case& c : {
           Case{"missing.raw out.raw", "cannot read missing.raw"},
           Case{"in.raw out.raw resample 2", "resample:"},  // three samples only
           Case{"in.raw no/such/dir/out.raw", "cannot write no/such/dir/out.raw"},
       }) {
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ":\n" << r.err;
  }
  std::ofstream(path("tiny.raw"), std::ios::binary).write("abc", 3);
  EXPECT_EQ(batch("tiny.raw out.raw").status, 1);
}

TEST_F(BatchRun, RefusedAudioFileShowsTheAlertText) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -e floating-point -b 32 '" + path("my tone.caf") +
                         "' synth 0.01 sine 440")
                            .c_str()),
            0);
  const Outcome r = batch("--rate 48000 'my tone.caf' out.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("QELP: Error: QELP CAN'T READ THE FILE:\nmy%20tone.caf"),
            std::string::npos)
      << r.err;
  // Without --rate the file's own rate is the run's rate, so it loads.
  EXPECT_EQ(batch("'my tone.caf' out.caf").status, 0);
}

// "-" reads raw samples from standard input, as a pipe, with --swap applied.
TEST_F(BatchRun, DashReadsRawSamplesFromAPipe) {
  writeRaw("in.raw", {0.25f, 0.5f, -0.75f});
  const Outcome r = batch("- out.raw", "stdout.bin", "cat in.raw");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readRaw("out.raw"), (std::vector<float>{0.25f, 0.5f, -0.75f}));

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
  const Outcome r = batch("x.caf out.caf", "stdout.bin", "(timeout 60 sh -c 'cat tone.caf > x.caf' &)");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(batch("--rate 44100 out.caf out.raw").status, 0);
  EXPECT_EQ(readRaw("out.raw"), readRaw("in.raw"));
}

TEST_F(BatchRun, TrailingBytesAreNamedWithoutVerbose) {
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
  fs::resize_file(path("q.aif"), 96048);
  ASSERT_EQ(batch("in.raw locked.caf").status, 0);
  fs::permissions(path("locked.caf"), fs::perms::none);
  struct Case {
    const char* args;
    const char* says;
    bool needsNonRoot;
  };
  for (const Case& c : {
           Case{"missing.caf out.raw", "qelp-batch: refused missing.caf: No such file or directory",
                false},
           Case{"d.caf out.raw", "qelp-batch: refused d.caf: Is a directory", false},
           Case{"adir out.raw", "qelp-batch: cannot read adir: Is a directory", false},
           Case{"q.aif out.raw",
                "qelp-batch: refused q.aif: truncated: the header promises 48000 samples, the "
                "file holds 23988",
                false},
           Case{"--rate 44100 q.aif out.raw", "refused q.aif: truncated", false},
           Case{"locked.caf out.raw", "qelp-batch: refused locked.caf: Permission denied", true},
       }) {
    if (c.needsNonRoot && geteuid() == 0) continue;  // root reads any file
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ":\n" << r.err;
  }
}

TEST_F(BatchRun, PeerFilesAreDescribedWhenRefused) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  ASSERT_EQ(std::system(("sox -n -b 16 -r 44100 -c 2 '" + path("s.caf") + "' synth 0.01 sine 440")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("sox -n -b 32 -e floating-point -r 44100 -c 1 '" + path("t.caf") +
                         "' synth 0.01 sine 440")
                            .c_str()),
            0);
  Outcome r = batch("s.caf out.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("qelp-batch: refused s.caf: not mono 32-bit float: 2 channels, 16-bit "
                       "integer, 44100 Hz"),
            std::string::npos)
      << r.err;
  r = batch("--rate 48000 t.caf out.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("qelp-batch: refused t.caf: not a mono 32-bit float audio file at 48000 Hz"),
            std::string::npos)
      << r.err;
}

// A stored rate no run may have is refused when read, whether or not --rate
// is given, and never reaches a conversion to an integer.
TEST_F(BatchRun, ContainerRateNoRunMayHaveIsRefused) {
  writeRaw("in.raw", std::vector<float>(100, 0.25f));
  ASSERT_EQ(batch("in.raw n.aif").status, 0);
  std::fstream f(path("n.aif"), std::ios::binary | std::ios::in | std::ios::out);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  const size_t comm = bytes.find("COMM");
  ASSERT_NE(comm, std::string::npos);
  const char nan[10] = {0x7f, static_cast<char>(0xff), static_cast<char>(0xc0)};
  f.seekp(static_cast<std::streamoff>(comm + 16));
  f.write(nan, sizeof nan);
  f.close();
  for (const char* args : {"n.aif out.raw", "--rate 48000 n.aif out.raw"}) {
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("qelp-batch: refused n.aif: the sample rate nan is not a finite number"),
              std::string::npos)
        << args << ":\n" << r.err;
  }
}

}  // namespace
