// SPDX-License-Identifier: MIT
// Export: the names that choose a type, what each type can take, the clip
// question, and the samples in the files, read back by libsndfile and the
// peers: exact rounding without dither, the TPDF bound and a mean of about
// zero with it, a rate converted by libsoxr, failures that keep the old file.

#include "files/export_file.h"

#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <numbers>

#include "files/sample_quantize.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

TEST(ExportTypes, ExtensionsAndNamesInAnyCase) {
  struct Case {
    const char* word;
    std::optional<ExportType> type;
  };
  for (const Case& c : {Case{"caf", ExportType::Caf}, Case{"AIF", ExportType::Aifc},
                        Case{"aifc", ExportType::Aifc}, Case{"Aiff", ExportType::Aiff},
                        Case{"WAV", ExportType::Wav}, Case{"flac", ExportType::Flac},
                        Case{"ogg", ExportType::Ogg}, Case{"OPUS", ExportType::Opus},
                        Case{"mp3", ExportType::Mp3}, Case{"raw", ExportType::Raw},
                        Case{"wave", std::nullopt}, Case{"", std::nullopt},
                        Case{"wa", std::nullopt}, Case{"flacc", std::nullopt}}) {
    EXPECT_EQ(exportTypeForExtension(c.word), c.type) << c.word;
    EXPECT_EQ(exportTypeForName(c.word), c.type) << c.word;
  }
}

ExportFormat formatOf(ExportType type, int bits, SampleEncoding encoding) {
  ExportFormat f;
  f.type = type;
  f.bits = bits;
  f.encoding = encoding;
  return f;
}

TEST(ExportTypes, WhatEachTypeTakes) {
  constexpr auto S = SampleEncoding::Signed;
  constexpr auto F = SampleEncoding::Float;
  struct Case {
    ExportFormat format;
    double rate;
    bool ok;
  };
  const Case cases[] = {
      {formatOf(ExportType::Wav, 16, S), 48000, true},
      {formatOf(ExportType::Wav, 24, S), 44100, true},
      {formatOf(ExportType::Wav, 32, F), 96000, true},
      {formatOf(ExportType::Wav, 32, S), 48000, false},
      {formatOf(ExportType::Wav, 16, F), 48000, false},
      {formatOf(ExportType::Flac, 24, S), 48000, true},
      {formatOf(ExportType::Flac, 32, F), 48000, false},
      {formatOf(ExportType::Aiff, 32, F), 48000, true},
      {formatOf(ExportType::Aifc, 16, S), 48000, false},
      {formatOf(ExportType::Caf, 24, S), 48000, true},
      {formatOf(ExportType::Raw, 16, S), 48000, false},
      {formatOf(ExportType::Opus, 16, S), 48000, true},
      {formatOf(ExportType::Opus, 16, S), 44100, false},
      {formatOf(ExportType::Mp3, 16, S), 44100, true},
      {formatOf(ExportType::Mp3, 16, S), 96000, false},
      {formatOf(ExportType::Ogg, 16, S), 44100.5, false},
  };
  for (const Case& c : cases) {
    const auto problem = formatProblem(c.format, c.rate);
    EXPECT_EQ(!problem.has_value(), c.ok)
        << exportTypeName(c.format.type) << " " << c.format.bits << " at " << c.rate << ": "
        << problem.value_or("no problem");
  }
  EXPECT_EQ(formatProblem(formatOf(ExportType::Opus, 16, S), 44100).value_or(""),
            "Opus is written at 8000, 12000, 16000, 24000 or 48000 Hz, not 44100");
}

TEST(ExportTypes, DefaultsAndTheRateWritten) {
  EXPECT_EQ(defaultFormat(ExportType::Caf).encoding, SampleEncoding::Float);
  EXPECT_EQ(defaultFormat(ExportType::Aifc).bits, 32);
  EXPECT_EQ(defaultFormat(ExportType::Wav).bits, 16);
  EXPECT_EQ(defaultFormat(ExportType::Flac).encoding, SampleEncoding::Signed);
  const ExportFormat opus = defaultFormat(ExportType::Opus);
  EXPECT_EQ(exportRate(opus, 44100.0, 0.0), 48000.0);  // converted rather than refused
  EXPECT_EQ(exportRate(opus, 16000.0, 0.0), 16000.0);
  EXPECT_EQ(exportRate(opus, 48000.0, 44100.0), 44100.0);  // asked for: formatProblem refuses
  EXPECT_EQ(exportRate(defaultFormat(ExportType::Wav), 44100.0, 0.0), 44100.0);
  EXPECT_TRUE(clipsBeyondFullScale(defaultFormat(ExportType::Wav)));
  EXPECT_TRUE(clipsBeyondFullScale(defaultFormat(ExportType::Ogg)));
  EXPECT_FALSE(clipsBeyondFullScale(formatOf(ExportType::Wav, 32, SampleEncoding::Float)));
  EXPECT_FALSE(clipsBeyondFullScale(defaultFormat(ExportType::Caf)));
}

TEST(ClipQuestion, CountsSamplesBeyondFullScaleAndSaysThePeak) {
  std::vector<float> samples(1000, 0.5f);
  for (size_t i = 0; i < 312; ++i) samples[i * 3] = i % 2 == 0 ? 1.148f : -1.0001f;
  samples[7] = -1.0f;  // full scale itself does not clip
  const ClipCount count = countClipped(samples);
  EXPECT_EQ(count.clipped, 312);
  EXPECT_EQ(count.peak, 1.148f);
  EXPECT_EQ(clipWarning(count), "312 samples clip (peak +1.2 dBFS)");
  EXPECT_EQ(clipWarning(countClipped(std::vector<float>{0.1f, -2.0f})),
            "1 sample clips (peak +6.0 dBFS)");
  const ClipCount none = countClipped(std::vector<float>{1.0f, -1.0f, 0.0f});
  EXPECT_EQ(none.clipped, 0);
  EXPECT_EQ(none.peak, 1.0f);
}

// The integers a 16 or 24-bit file holds, read back by libsndfile exactly.
std::vector<int32_t> integersIn(const std::string& path, int bits) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (file == nullptr) return {};
  std::vector<int32_t> values(static_cast<size_t>(info.frames));
  sf_readf_int(file, values.data(), info.frames);
  sf_close(file);
  for (int32_t& v : values) v >>= (32 - bits);
  return values;
}

class Export : public ::testing::Test {
 protected:
  OpResult write(const std::string& name, std::span<const float> samples, ExportFormat format,
                 bool dither, double rate = 48000.0, double targetRate = 0.0) {
    ExportRequest request;
    request.path = dir / name;
    request.samples = samples;
    request.rate = rate;
    request.targetRate = targetRate;
    request.format = format;
    request.dither = dither;
    return exportSoundFile(request);
  }
  test::TempDir dir;
};

// Values at and between the steps of both depths, ties included, beyond full
// scale and NaN: without dither each is rounded to the nearest step (ties to
// even) and held to the range.
TEST_F(Export, WithoutDitherEachSampleIsRoundedExactly) {
  std::vector<float> samples = test::varietyOfSamples(20000, 5);
  for (const float x : {0.5f / 32768, 1.5f / 32768, -2.5f / 32768, 1.0f, -1.0f, 1.5f, -1.5f,
                        32767.5f / 32768, std::nanf("")}) {
    samples.push_back(x);
  }
  for (const ExportType type : {ExportType::Wav, ExportType::Flac, ExportType::Aiff}) {
    for (const int bits : {16, 24}) {
      const std::string name = std::string("plain") + std::to_string(bits) + "." +
                               exportTypeName(type);
      ASSERT_TRUE(write(name, samples, formatOf(type, bits, SampleEncoding::Signed), false).ok());
      const std::vector<int32_t> got = integersIn(dir / name, bits);
      ASSERT_EQ(got.size(), samples.size());
      const double scale = std::ldexp(1.0, bits - 1);
      for (size_t i = 0; i < samples.size(); ++i) {
        const double x = samples[i];
        const double want = std::isnan(x) ? 0.0 : std::clamp(std::nearbyint(x * scale), -scale, scale - 1);
        ASSERT_EQ(got[i], static_cast<int32_t>(want)) << name << " sample " << i << " = " << x;
      }
    }
  }
}

// With dither each error lies within ±1.5 steps (±1 of triangular noise and
// the rounding), averages about zero, has the variance of TPDF plus
// rounding (1/6 + 1/12), and the same input and seed give the same file.
TEST_F(Export, TpdfDitherStaysWithinItsBoundWithAMeanOfZero) {
  std::vector<float> samples(200000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.3f * static_cast<float>(std::sin(0.001 * static_cast<double>(i)));
  }
  for (const int bits : {16, 24}) {
    const ExportFormat format = formatOf(ExportType::Wav, bits, SampleEncoding::Signed);
    ASSERT_TRUE(write("d.wav", samples, format, true).ok());
    const std::vector<int32_t> got = integersIn(dir / "d.wav", bits);
    ASSERT_EQ(got.size(), samples.size());
    const double scale = std::ldexp(1.0, bits - 1);
    double sum = 0.0, squares = 0.0, worst = 0.0;
    size_t changed = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double error = got[i] - static_cast<double>(samples[i]) * scale;
      sum += error;
      squares += error * error;
      worst = std::max(worst, std::fabs(error));
      changed += got[i] != static_cast<int32_t>(std::nearbyint(samples[i] * scale)) ? 1 : 0;
    }
    const double n = static_cast<double>(samples.size());
    EXPECT_LT(worst, 1.5) << bits;
    EXPECT_LT(std::fabs(sum / n), 0.01) << bits;
    EXPECT_NEAR(squares / n, 0.25, 0.01) << bits;
    EXPECT_GT(changed, samples.size() / 4) << "no dither to be seen at " << bits;
    ASSERT_TRUE(write("again.wav", samples, format, true).ok());
    EXPECT_EQ(test::readBytes(dir / "d.wav"), test::readBytes(dir / "again.wav"));
  }
}

TEST(TpdfDither, IsTriangularOverOneStepEachSide) {
  TpdfDither dither(42);
  int below = 0, middle = 0;
  constexpr int kDraws = 400000;
  for (int i = 0; i < kDraws; ++i) {
    const double d = dither.next();
    ASSERT_GT(d, -1.0);
    ASSERT_LT(d, 1.0);
    below += d < -0.5 ? 1 : 0;
    middle += std::fabs(d) < 0.5 ? 1 : 0;
  }
  // Triangular: an eighth lies below -0.5, three quarters within ±0.5.
  EXPECT_NEAR(below / double{kDraws}, 0.125, 0.005);
  EXPECT_NEAR(middle / double{kDraws}, 0.75, 0.005);
}

// Float files keep what lies beyond ±1, bit for bit.
TEST_F(Export, FloatFilesKeepSamplesBeyondFullScale) {
  QELP_REQUIRE_PROGRAM("ffmpeg");
  const std::vector<float> samples = test::varietyOfSamples(5000, 11);
  for (const ExportType type : {ExportType::Wav, ExportType::Aiff, ExportType::Aifc,
                                ExportType::Caf}) {
    const std::string name = std::string("f.") + (type == ExportType::Caf ? "caf" : "wav");
    ASSERT_TRUE(write(name, samples, formatOf(type, 32, SampleEncoding::Float), true).ok());
    const std::vector<float> got = test::ffmpegSamples(dir / name);
    ASSERT_EQ(got.size(), samples.size()) << exportTypeName(type);
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(test::bitsOf(got[i]), test::bitsOf(samples[i]))
          << exportTypeName(type) << " sample " << i;
    }
  }
}

double sineAt(double frequency, double rate, size_t i) {
  return std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
}

// 1 kHz at 44100 Hz written at 48000 Hz: the length scaled, and the middle
// within -100 dB of an ideal 1 kHz sine at 48000 Hz; the same through the
// other ways down and up.
TEST_F(Export, AChosenRateIsConvertedByLibsoxr) {
  QELP_REQUIRE_PROGRAM("ffprobe");
  struct Case {
    double from, to;
  };
  for (const Case c : {Case{44100, 48000}, Case{48000, 44100}, Case{48000, 96000},
                       Case{96000, 16000}}) {
    const size_t n = static_cast<size_t>(c.from);  // one second
    std::vector<float> samples(n);
    for (size_t i = 0; i < n; ++i) samples[i] = 0.5f * static_cast<float>(sineAt(1000, c.from, i));
    ASSERT_TRUE(
        write("r.wav", samples, formatOf(ExportType::Wav, 32, SampleEncoding::Float), true, c.from, c.to).ok());
    EXPECT_EQ(test::ffprobeField(dir / "r.wav", "sample_rate"), std::to_string(static_cast<int>(c.to)));
    const std::vector<float> got = test::ffmpegSamples(dir / "r.wav");
    EXPECT_NEAR(static_cast<double>(got.size()), c.to, 1.0) << c.from << " to " << c.to;
    double residual = 0.0, signal = 0.0;
    for (size_t i = got.size() / 4; i < got.size() * 3 / 4; ++i) {
      const double ideal = 0.5 * sineAt(1000, c.to, i);
      residual += (got[i] - ideal) * (got[i] - ideal);
      signal += ideal * ideal;
    }
    EXPECT_LT(10.0 * std::log10(residual / signal), -100.0) << c.from << " to " << c.to;
  }
}

// Opus at a rate it cannot take is converted to 48000 Hz.
TEST_F(Export, OpusAt44100IsWrittenAt48000) {
  QELP_REQUIRE_PROGRAM("ffprobe");
  std::vector<float> samples(44100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * static_cast<float>(sineAt(440, 44100, i));
  ASSERT_TRUE(write("t.opus", samples, defaultFormat(ExportType::Opus), true, 44100.0).ok());
  EXPECT_EQ(test::ffprobeField(dir / "t.opus", "codec_name"), "opus");
  // ffmpeg reports the rate of the decoder, 48000 Hz, for every Opus stream;
  // the decoded length says the converted one went in.
  EXPECT_NEAR(static_cast<double>(test::ffmpegSamples(dir / "t.opus").size()), 48000.0, 1000.0);
}

// The quality setting reaches each lossy encoder: the best is larger than
// the smallest.
TEST_F(Export, LossyQualityChangesTheEncoding) {
  std::vector<float> samples = test::varietyOfSamples(96000, 3);
  for (float& x : samples) x *= 0.5f;
  for (const ExportType type : {ExportType::Ogg, ExportType::Opus, ExportType::Mp3}) {
    ExportFormat format = defaultFormat(type);
    format.quality = 0.0;
    ASSERT_TRUE(write("small", samples, format, true).ok()) << exportTypeName(type);
    format.quality = 1.0;
    ASSERT_TRUE(write("best", samples, format, true).ok()) << exportTypeName(type);
    EXPECT_GT(test::readBytes(dir / "best").size(), 2 * test::readBytes(dir / "small").size())
        << exportTypeName(type);
  }
}

// What cannot be written leaves the old file as it was and nothing beside it.
TEST_F(Export, AFailedExportKeepsTheOldFile) {
  const std::string path = dir / "keep.wav";
  test::writeText(path, "old contents");
  const ExportFormat wav = defaultFormat(ExportType::Wav);

  const OpResult refused = write("keep.wav", std::vector<float>(100, 0.1f),
                                 formatOf(ExportType::Flac, 32, SampleEncoding::Float), true);
  EXPECT_EQ(refused.error, "Format error: (FLAC holds 16 or 24-bit integers, not floats)");

  CancelToken cancel;
  cancel.cancel();
  ExportRequest request;
  request.path = path;
  const std::vector<float> samples(1 << 18, 0.25f);
  request.samples = samples;
  request.rate = 48000.0;
  request.format = wav;
  request.control.cancel = &cancel;
  EXPECT_EQ(exportSoundFile(request).error, "Export cancelled");

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const OpResult tooLarge = write("keep.wav", samples, wav, true);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(tooLarge.error.rfind("File writing error: (", 0), 0u) << tooLarge.error;

  EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.wav"});
  const std::vector<uint8_t> kept = test::readBytes(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
}

}  // namespace
}  // namespace qelp
