// SPDX-License-Identifier: MIT
#include "dsp/gain.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "reference/gain.h"
#include "signals.h"

namespace qelp {
namespace {

using testing::sameBits;

// Runs the kernel into a separate output of the same length and checks the status on the way. A
// wrong status is reported but does not stop the caller, which still gets the output.
std::vector<float> gained(const std::vector<float>& x, double R, GainMode mode, double value,
                          DspStatus expected = DspStatus::ok) {
  std::vector<float> out(x.size());
  EXPECT_EQ(gainKernel(x, out, R, mode, value), expected);
  return out;
}

// Speech-like: bursts of a voiced tone with its harmonics and a little noise,
// 180 to 400 ms long at levels 12 dB apart, with pauses between them.
std::vector<float> bursts(int64_t n, double R, uint32_t seed) {
  std::vector<float> x = testing::noise(n, seed, 0.001f);
  testing::Lcg lcg{seed};
  int64_t at = 0;
  while (at < n) {
    // Between 0.18 and 0.40 s: at 48000 Hz that is 8640 to 19200 samples.
    const int64_t length = static_cast<int64_t>((0.18 + 0.22 * lcg.unit()) * R);
    const double level = 0.05 + 0.6 * lcg.unit() * (lcg.unit() < 0.3 ? 0.25 : 1.0);
    const double pitch = 110.0 + 120.0 * lcg.unit();
    // The second condition cuts the last burst off at the end of the signal.
    for (int64_t k = 0; k < length && at + k < n; k++) {
      const double t = static_cast<double>(k) / R;
      // Half a sine over the burst: it starts at 0 and comes back close to 0, so the burst has no
      // click at its edges.
      const double envelope = std::sin(3.141592653589793 * static_cast<double>(k) /
                                       static_cast<double>(length));
      double v = 0.0;
      // Harmonic h has the amplitude 1/h. The pitch stays below 230 Hz, so the eighth stays below
      // 1840 Hz, far under half of either rate used here.
      for (int h = 1; h <= 8; h++) v += std::sin(6.283185307179586 * pitch * h * t) / h;
      x[static_cast<size_t>(at + k)] += static_cast<float>(level * envelope * 0.4 * v);
    }
    // The pause of 50 to 350 ms holds only the noise laid down at the start.
    at += length + static_cast<int64_t>((0.05 + 0.3 * lcg.unit()) * R);
  }
  return x;
}

// The gain and the normalize give the plain transcription's bits, on one
// thread and on several.
TEST(Gain, ScaleAndNormalizeEqualTheReference) {
  // The sine reaches 1.7, beyond full scale, so the peak mode has to turn a signal down as well as
  // up.
  const std::vector<std::vector<float>> signals = {testing::music(300000, 44100.0, 3u),
                                                   testing::noise(5001, 9u, 0.3f),
                                                   testing::sine(3000000, 440.0, 48000.0, 1.7)};
  for (unsigned threads : {1u, 4u}) {
    setDspThreads(threads);
    for (const std::vector<float>& x : signals) {
      for (double dB : {-96.0, -6.0, 0.0, 0.5, 3.0, 96.0}) {
        std::vector<float> expected = x;
        reference::gainBuffer(expected, dB);
        EXPECT_TRUE(sameBits(expected, gained(x, 48000.0, GainMode::gain, dB)))
            << dB << " dB, " << threads << " threads";
      }
      for (double dBFS : {-96.0, -20.0, -0.1, 0.0}) {
        std::vector<float> expected = x;
        reference::normalizeBuffer(expected, dBFS);
        const std::vector<float> out = gained(x, 48000.0, GainMode::peak, dBFS);
        EXPECT_TRUE(sameBits(expected, out)) << dBFS << " dBFS, " << threads << " threads";
        // One rounding of the factor and one of the product.
        EXPECT_NEAR(reference::peakOf(out), std::pow(10.0, dBFS / 20.0),
                    3e-7 * std::pow(10.0, dBFS / 20.0));
      }
    }
  }
  // The thread count outlives the loop; without this the tests that follow would run with the 4
  // set last.
  setDspThreads(0);
}

// Input and output share their memory here, so each sample must be read before its place is
// written. The result made apart is the measure.
TEST(Gain, InPlaceGivesTheSameBits) {
  const std::vector<float> x = testing::music(100000, 48000.0, 4u);
  const std::vector<float> apart = gained(x, 48000.0, GainMode::gain, -3.0);
  std::vector<float> inPlace = x;
  ASSERT_EQ(gainKernel(inPlace, inPlace, 48000.0, GainMode::gain, -3.0), DspStatus::ok);
  EXPECT_TRUE(sameBits(apart, inPlace));
}

// What the kernel refuses, with the status the command turns into a reason.
TEST(Gain, RefusesWhatItCannotScale) {
  const double R = 48000.0;
  const std::vector<float> silence(96000, 0.0f);
  std::vector<float> withInf = testing::sine(1000, 100.0, R);
  // Paired below with a gain of 0 dB: even a factor of 1 must not let an infinity through.
  withInf[500] = std::numeric_limits<float>::infinity();
  std::vector<float> withNan = testing::sine(1000, 100.0, R);
  withNan[10] = std::nanf("");
  // 96 dB is a factor of about 63096, itself an ordinary float, but 1e35 times that is about
  // 6.3e39, above the largest float of about 3.4e38. The product has to be checked, not just the
  // factor.
  const std::vector<float> loud(1000, 1e35f);
  // The smallest denormal is about 1.4e-45, so bringing it to 0 dBFS needs a factor of about 7e44,
  // which no float can hold.
  const std::vector<float> tiny(1000, std::numeric_limits<float>::denorm_min());
  struct Case {
    const char* what;
    // Points to one of the vectors above, which must outlive the table.
    const std::vector<float>* x;
    double R;
    GainMode mode;
    double value;
    DspStatus status;
  };
  // Below the absolute gate of -70 LUFS, so no block is left to measure, though the samples are
  // not zero.
  const std::vector<float> quiet = testing::sine(96000, 1000.0, R, 1e-4);  // -83 LUFS
  // Shorter than one 400 ms gating block, which is 19200 samples at this rate.
  const std::vector<float> brief = testing::sine(18000, 1000.0, R, 0.5);   // 0.375 s
  const std::vector<float> tone = testing::sine(96000, 1000.0, R, 0.5);
  const std::vector<Case> cases = {
      {"normalize silence", &silence, R, GainMode::peak, -0.1, DspStatus::silent},
      {"loudness of silence", &silence, R, GainMode::loudness, -23.0, DspStatus::silent},
      {"loudness too quiet", &quiet, R, GainMode::loudness, -23.0, DspStatus::unmeasurable},
      {"loudness too short", &brief, R, GainMode::loudness, -23.0, DspStatus::unmeasurable},
      {"gain beyond the floats", &loud, R, GainMode::gain, 96.0, DspStatus::notFinite},
      {"normalize a denormal", &tiny, R, GainMode::peak, 0.0, DspStatus::notFinite},
      {"gain of an infinity", &withInf, R, GainMode::gain, 0.0, DspStatus::notFinite},
      {"normalize an infinity", &withInf, R, GainMode::peak, -1.0, DspStatus::notFinite},
      {"gain of a NaN", &withNan, R, GainMode::gain, -6.0, DspStatus::notFinite},
      {"loudness at 8 Hz", &tone, 8.0, GainMode::loudness, -23.0, DspStatus::badRate},
      {"loudness at 44100.5 Hz", &tone, 44100.5, GainMode::loudness, -23.0, DspStatus::badRate},
  };
  for (const Case& c : cases) {
    std::vector<float> out(c.x->size());
    EXPECT_EQ(gainKernel(*c.x, out, c.R, c.mode, c.value), c.status) << c.what;
  }
  EXPECT_FALSE(loudnessRateSupported(15.0));
  EXPECT_TRUE(loudnessRateSupported(16.0));
  EXPECT_TRUE(loudnessRateSupported(192000.0));
  EXPECT_FALSE(loudnessRateSupported(NAN));
  // 1e39 is above the largest float and 1e-50 is below the smallest denormal, where the factor
  // would round to 0 and silence the sound. Both are refused.
  EXPECT_EQ(factorOf(1e39).status, DspStatus::notFinite);
  EXPECT_EQ(factorOf(1e-50).status, DspStatus::notFinite);
  EXPECT_EQ(factorOf(2.0).factor, 2.0f);
}

// Cancelled at the start, in the measurement and in the scale: no result.
TEST(Gain, CancelledBetweenBlocks) {
  const std::vector<float> x = testing::music(1000000, 48000.0, 5u);
  for (GainMode mode : {GainMode::gain, GainMode::peak, GainMode::loudness}) {
    for (double at : {0.0, 0.2, 0.7}) {
      CancelToken token;
      Progress progress;
      // Called as the kernel reports its progress, so the cancellation comes from within the run,
      // once the given share of the total is done. The lambda refers to locals that live until the
      // kernel returns.
      progress.onAdvance([&](int64_t done) {
        if (static_cast<double>(done) >= at * static_cast<double>(progress.total())) {
          token.cancel();
        }
      });
      // The callback needs some progress before it can act; for a start of 0 the token is
      // cancelled before the kernel is called.
      if (at == 0.0) token.cancel();
      std::vector<float> out(x.size());
      EXPECT_EQ(gainKernel(x, out, 48000.0, mode, -20.0, 0, {&token, &progress}),
                DspStatus::cancelled)
          << static_cast<int>(mode) << " at " << at;
      // Work must have been left undone, or the run was not cut short.
      EXPECT_LT(progress.done(), progress.total());
    }
  }
}

// The integrated loudness as ffmpeg's ebur128 filter measures it (its last
// running value, to a thousandth of an LU), or NaN without ffmpeg.
class PeerLoudness : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell's lookup fails where ffmpeg is not installed. The skip then leaves SetUp before
    // dir_ is set, and the test body does not run.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    // A writable array, since mkdtemp puts the name it chose in place of the X characters.
    char pattern[] = "/tmp/qelp-gain-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // dir_ is empty when SetUp skipped or failed, and then there is nothing to remove.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  double ffmpegLoudness(const std::vector<float>& x, double R) {
    const std::string raw = (dir_ / "sound.raw").string();
    const std::string values = (dir_ / "values.txt").string();
    {
      // The inner scope closes the stream, so all samples are in the file before ffmpeg reads it.
      std::ofstream out(raw, std::ios::binary);
      out.write(reinterpret_cast<const char*>(x.data()),
                static_cast<std::streamsize>(x.size() * sizeof(float)));
    }
    // A test measures several sounds in the same directory. Without this, a run that wrote nothing
    // would pass off the values of the sound before as its own.
    std::filesystem::remove(values);
    // The raw file has no header, so format, rate and channel count are given here. The rate is
    // cut to a whole number, which suits the 44100 and 48000 Hz of the signals.
    const std::string command = "ffmpeg -nostats -hide_banner -loglevel error -f f32le -ar " +
                                std::to_string(static_cast<long>(R)) + " -ac 1 -i '" + raw +
                                "' -af ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:"
                                "file='" +
                                values + "' -f null -";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(values);
    std::string line;
    // Stays NaN if no value is found, and a comparison with NaN fails in the tests.
    double last = NAN;
    while (std::getline(in, line)) {
      const std::string key = "lavfi.r128.I=";
      // Matches only at the start of the line, so other lines are passed over. Each value covers
      // the sound up to its frame; the last one stands for the whole.
      if (line.rfind(key, 0) == 0) last = std::stod(line.substr(key.size()));
    }
    return last;
  }

  std::filesystem::path dir_;
};

struct PeerSignal {
  const char* name;
  std::vector<float> x;
  double R;
};

// Five to ten seconds each, at two rates: steady tones at two pitches, noise, and bursts whose
// pauses bring the gating into play.
std::vector<PeerSignal> peerSignals() {
  return {
      {"sine 1 kHz at -6 dBFS", testing::sine(240000, 1000.0, 48000.0, 0.5), 48000.0},
      {"sine 100 Hz at -20 dBFS", testing::sine(220500, 100.0, 44100.0, 0.1), 44100.0},
      {"noise", testing::noise(264600, 11u, 0.3f), 44100.0},
      {"speech-like bursts", bursts(480000, 48000.0, 12u), 48000.0},
  };
}

TEST_F(PeerLoudness, MeasuresAsFfmpegDoes) {
  for (const PeerSignal& s : peerSignals()) {
    const LoudnessReading ours = integratedLoudness(s.x, s.R);
    // Without a valid reading there is no loudness to compare, so the test stops here.
    ASSERT_EQ(ours.status, DspStatus::ok) << s.name;
    const double theirs = ffmpegLoudness(s.x, s.R);
    EXPECT_NEAR(ours.lufs, theirs, 0.1) << s.name;
    std::printf("%s: %.3f LUFS here, %.3f by ffmpeg\n", s.name, ours.lufs, theirs);
  }
}

// Scales each signal to the target and measures the result twice. ffmpeg, a separate
// implementation, may differ by 0.1; the project's own measurement, which the scaling rests on,
// only by 0.01.
TEST_F(PeerLoudness, ATargetIsWhatFfmpegMeasuresAfterwards) {
  for (const PeerSignal& s : peerSignals()) {
    for (double target : {-23.0, -16.0}) {
      const std::vector<float> out = gained(s.x, s.R, GainMode::loudness, target);
      EXPECT_NEAR(ffmpegLoudness(out, s.R), target, 0.1) << s.name << " to " << target;
      const LoudnessReading again = integratedLoudness(out, s.R);
      EXPECT_NEAR(again.lufs, target, 0.01) << s.name << " to " << target;
    }
  }
}

}  // namespace
}  // namespace qelp
