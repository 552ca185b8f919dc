// SPDX-License-Identifier: MIT
// Damaged and doubtful CAF and AIFF-C files: each is refused, whatever rate
// the run asks for, with the alert's usual text and the reason as its
// informative text for the caller to raise (the reader raises none itself),
// and the buffer stays. libsndfile clamps or ignores what
// these files get wrong, so the reader must see it in the header itself.

#include <functional>

#include "files/audio_file_reader.h"
#include "files/audio_file_writer.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

constexpr size_t kSamples = 48000;

struct DamageCase {
  const char* name;
  const char* file;  // q.caf or q.aif, written by our writer with kSamples samples
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* reason;
};

// Cut so that 23988 of the 48000 samples remain after the header.
void cutTo23988(std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() - (kSamples - 23988) * 4); }

class DamagedContainer : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedContainer, IsRefusedWithTheReason) {
  const DamageCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir / c.file;
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(kSamples, 0.25f), test::kRate).ok());
  std::vector<uint8_t> bytes = test::readBytes(path);
  c.damage(bytes);
  test::writeBytes(path, bytes);

  for (const RunRate rate : {RunRate::Fixed, RunRate::FromFile}) {
    AppState app;
    test::setUpRun(app);
    test::publish(app, {0.5f});
    test::AlertRecorder alerts;
    const FileLoad load = readSoundFile(app, path, rate);
    EXPECT_EQ(load.status, "KO");
    EXPECT_FALSE(load.block.has_value());
    EXPECT_EQ(load.reason, c.reason);
    EXPECT_EQ(load.alert, std::string("QELP CAN'T READ THE FILE:\n") + c.file);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(test::publishedSamples(app), std::vector<float>{0.5f});
  }
}

auto cafRate(double rate) {
  return [rate](std::vector<uint8_t>& b) { test::setCafRate(b, rate); };
}
auto aiffRate(double rate) {
  return [rate](std::vector<uint8_t>& b) { test::setAiffRate(b, rate); };
}
auto sampleSize(int bits) {
  return [bits](std::vector<uint8_t>& b) { test::setAiffSampleSize(b, bits); };
}
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr const char* kTruncated = "truncated: the header promises 48000 samples, the file holds 23988";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedContainer,
    ::testing::Values(
        DamageCase{"TruncatedAiff", "q.aif", cutTo23988, kTruncated},
        DamageCase{"TruncatedCaf", "q.caf", cutTo23988, kTruncated},
        DamageCase{"AiffCutInsideTheHeader", "q.aif",
                   [](std::vector<uint8_t>& b) { b.resize(test::chunkAt(b, "SSND") + 4); },
                   "truncated: the header promises 48000 samples, the file holds 0"},
        DamageCase{"CommSampleSize0", "q.aif", sampleSize(0),
                   "not mono 32-bit float: the COMM chunk gives 32-bit float data a sample size "
                   "of 0 bits"},
        DamageCase{"CommSampleSize8", "q.aif", sampleSize(8),
                   "not mono 32-bit float: the COMM chunk gives 32-bit float data a sample size "
                   "of 8 bits"},
        DamageCase{"CommSampleSize16", "q.aif", sampleSize(16),
                   "not mono 32-bit float: the COMM chunk gives 32-bit float data a sample size "
                   "of 16 bits"},
        DamageCase{"CommSampleSize64", "q.aif", sampleSize(64),
                   "not mono 32-bit float: the COMM chunk gives 32-bit float data a sample size "
                   "of 64 bits"},
        DamageCase{"AiffRateNaN", "q.aif", aiffRate(kNaN), "the sample rate nan is not a finite number"},
        DamageCase{"AiffRateInf", "q.aif", aiffRate(kInf), "the sample rate inf is not a finite number"},
        DamageCase{"AiffRate0", "q.aif", aiffRate(0.0), "the sample rate 0 is below 1 Hz"},
        DamageCase{"AiffRateHalf", "q.aif", aiffRate(0.5), "the sample rate 0.5 is below 1 Hz"},
        DamageCase{"AiffRate1e300", "q.aif", aiffRate(1e300),
                   "the sample rate 1e+300 is above 2147483647 Hz"},
        DamageCase{"AiffRate4e9", "q.aif", aiffRate(4e9),
                   "the sample rate 4000000000 is above 2147483647 Hz"},
        DamageCase{"CafRateNaN", "q.caf", cafRate(kNaN), "the sample rate nan is not a finite number"},
        DamageCase{"CafRateInf", "q.caf", cafRate(kInf), "the sample rate inf is not a finite number"},
        DamageCase{"CafRate0", "q.caf", cafRate(0.0), "the sample rate 0 is below 1 Hz"},
        DamageCase{"CafRateHalf", "q.caf", cafRate(0.5), "the sample rate 0.5 is below 1 Hz"},
        DamageCase{"CafRate1e300", "q.caf", cafRate(1e300),
                   "the sample rate 1e+300 is above 2147483647 Hz"},
        DamageCase{"CafRate4e9", "q.caf", cafRate(4e9),
                   "the sample rate 4000000000 is above 2147483647 Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file with a header and no samples is refused as an empty raw file is.
TEST(DamagedContainer, HeaderOnlyFilesAreRefused) {
  test::TempDir dir;
  for (const auto& [name, format] :
       {std::pair{"empty.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE},
        std::pair{"empty.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}}) {
    const std::string path = dir / name;
    test::writeSoundFile(path, format, 1, 48000, {});
    AppState app;
    test::setUpRun(app);
    test::AlertRecorder alerts;
    const FileLoad load = readSoundFile(app, path);
    EXPECT_EQ(load.status, "KO") << name;
    EXPECT_EQ(load.reason, "holds no samples") << name;
    EXPECT_EQ(load.alert, std::string("QELP CAN'T READ THE FILE:\n") + name);
  }
}

// The same damage the peer's way: sox writes AIFF-C float with a 92-byte
// header, so a file cut to 96048 bytes holds 23989 samples.
TEST(DamagedContainer, TruncatedPeerAiffC) {
  QELP_REQUIRE_PROGRAM("sox");
  test::TempDir dir;
  const std::string path = dir / "sx.aif";
  ASSERT_TRUE(test::soxMake(path, "-t aifc -e floating-point -b 32", 1, 48000,
                            std::vector<float>(kSamples, 0.25f), dir / "source.f32"));
  std::vector<uint8_t> bytes = test::readBytes(path);
  bytes.resize(96048);
  test::writeBytes(path, bytes);
  AppState app;
  test::setUpRun(app);
  test::AlertRecorder alerts;
  EXPECT_EQ(readSoundFile(app, path).reason,
            "truncated: the header promises 48000 samples, the file holds 23989");
}

}  // namespace
}  // namespace qelp
