// SPDX-License-Identifier: MIT
// The audio file reader: what it accepts (mono 32-bit float at the run's rate,
// either byte order, from our writer and from the peers), what it refuses and
// how it says so, and that a refusal leaves the buffer alone.

#include <algorithm>
#include <cmath>
#include <limits>

#include "files/audio_file_reader.h"
#include "files/audio_file_writer.h"
#include "files/raw_reader.h"
#include "files/sound_file_description.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;

// Compares bit patterns rather than values, so 0.0 and -0.0 count as different, and a NaN would
// match itself. The ASSERTs end this helper at the first difference, which keeps a shifted sound
// from printing thousands of failures; the calling test still goes on.
void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << "sample " << i;
}

// Common ground for the loading tests: GoogleTest builds a fresh object for each test, so no
// buffer, file or recorded alert carries over. The parameterised suites for peer files and refused
// files derive from it too.
class AudioFileReader : public ::testing::Test {
 protected:
  void SetUp() override { test::setUpRun(app); }

  // A buffer that a refusal must leave exactly as it is.
  void loadPrevious() {
    // Three samples that no file in the refusal tests holds, so a buffer overwritten by a refused
    // file shows in its values and its length.
    test::publish(app, {0.1f, 0.2f, 0.3f});
    previous = app.current();
    // Read after the publishing above, which may itself move the generation on; what counts is
    // that it does not change from here.
    previousGeneration = app.buffer.generation();
  }
  // Three views of the same promise: the generation shows a replacement even by equal samples, the
  // pointer shows a moved buffer, and the values show one overwritten in place. Call
  // loadPrevious() first, as the comparison is with what it noted.
  void expectPreviousKept() {
    EXPECT_EQ(app.buffer.generation(), previousGeneration);
    EXPECT_EQ(app.current().fBuffer, previous.fBuffer);
    EXPECT_EQ(test::publishedSamples(app), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  }

  AppState app;
  test::TempDir dir;
  test::AlertRecorder alerts;
  BufferView previous;
  uint64_t previousGeneration = 0;
};

TEST_F(AudioFileReader, LoadsLittleEndianCafAndLogsEveryPassingCheck) {
  const std::vector<float> samples = test::varietyOfSamples(1000, 1);
  const std::string path = dir / "take.caf";
  ASSERT_TRUE(saveAsAudioFile(path, samples, test::kRate).ok());
  // A buffer is already there, so the load has to replace three samples by 1000, not just fill an
  // empty one.
  loadPrevious();

  // Captured from here on, after the file was written, because the log is compared as a whole
  // below.
  test::LogCapture log;
  EXPECT_STREQ(openSoundFile(app, path), "OK");
  expectSameBits(test::publishedSamples(app), samples);
  EXPECT_TRUE(alerts.alerts.empty());
  // The complete text in its order: the passing checks, then the sizes. 1000 mono frames of 4
  // bytes, one to a packet, give 1000 packets and 4000 bytes.
  const std::string expected =
      path + "\nfile://" + path +
      "\n"
      "\nLinearPCM : OK\n\nOne Frame/Packet: OK\n\nMono : OK\n\nNativeEndian : OK\n"
      "\nFloat : OK\n\n32-bit : OK\n\nR = 48000.000000 : OK\n\n!!!IS PACKED!!!\n"
      "\nFILE IS READABLE\n"
      "\nFormat Confirmed\nPackets: 1000\n Bytes: 4000\n"
      "\nNUM_PACKETS: 1000\nNUM_BYTES: 4000\nBUF_SIZE: 1000"
      "\nSIZE OF FLOAT32 = 4\n";
  // Equality also catches an added, missing or reordered line, which the contains() checks in the
  // other tests would let through.
  EXPECT_EQ(log.text(), expected);
}

TEST_F(AudioFileReader, FreshBufferCarriesSpareZeros) {
  const std::string path = dir / "ones.caf";
  // Ones rather than zeros, so that samples running on past the sound's end could not be taken for
  // the spare zeros.
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(77, 1.0f), test::kRate).ok());
  ASSERT_STREQ(openSoundFile(app, path), "OK");
  const BufferView view = app.current();
  // Has to hold before the loop, which counts from index 77. The size covers the sound alone; the
  // 1024 zeros at indices 77 to 1100 lie beyond it, in memory the block must provide.
  ASSERT_EQ(view.fBuffersize, 77);
  for (int64_t i = 0; i < 1024; ++i) ASSERT_EQ(view.fBuffer[77 + i], 0.0f);
}

TEST_F(AudioFileReader, BigEndianAiffLoadsTheSameValuesWithoutNativeEndianLine) {
  const std::vector<float> samples = test::varietyOfSamples(513, 2);
  const std::string path = dir / "take.AIF";
  ASSERT_TRUE(saveAsAudioFile(path, samples, test::kRate).ok());
  test::LogCapture log;
  EXPECT_STREQ(openSoundFile(app, path), "OK");
  expectSameBits(test::publishedSamples(app), samples);
  // Big-endian data passes without its own line: the missing NativeEndian text is no refusal, as
  // the readable line below confirms.
  EXPECT_FALSE(log.contains("NativeEndian")) << log.text();
  EXPECT_TRUE(log.contains("\nFILE IS READABLE\n"));
}

TEST_F(AudioFileReader, NonFiniteSamplesLoadAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Little-endian CAF, big-endian CAF and AIFF, so the replacement by 0 is tested on data in both
  // byte orders.
  for (const int format :
       {SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE,
        SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_BIG, SF_FORMAT_AIFF | SF_FORMAT_FLOAT}) {
    // One name for all three rounds, each overwriting the last. The AIFF round also carries .caf,
    // so loading must not depend on the extension matching the container.
    const std::string path = dir / "odd.caf";
    test::writeSoundFile(path, format, 1, 48000, {nan, 0.5f, inf, -inf, -0.25f, 3.0f});
    ASSERT_STREQ(openSoundFile(app, path), "OK");
    // Only NaN and the two infinities become 0. 3.0 is finite and stays 3.0, although it is beyond
    // full scale: loading does not clip.
    expectSameBits(test::publishedSamples(app), {0.0f, 0.5f, 0.0f, 0.0f, -0.25f, 3.0f});
  }
}

// Files made by the peers, in both byte orders and both containers.
struct PeerCase {
  // Becomes the end of the test's name, so it has to be unique in the table and hold nothing but
  // letters, digits and underscores.
  const char* name;
  const char* tool;  // "ffmpeg" or "sox"
  const char* options;
  const char* fileName;
  // Whether the log must hold the NativeEndian line; both answers are successful loads.
  bool nativeEndian;
};

// Takes the parameter through WithParamInterface because AudioFileReader already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class PeerFiles : public AudioFileReader, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(PeerFiles, Load) {
  const PeerCase& c = GetParam();
  QELP_REQUIRE_PROGRAM(c.tool);
  const std::vector<float> samples = test::varietyOfSamples(4801, 9);
  const std::string path = dir / c.fileName;
  const std::string scratch = dir / "source.f32";
  // Every tool name other than "ffmpeg" goes to sox, so a row for a third program needs a branch
  // of its own here.
  const bool made = std::string(c.tool) == "ffmpeg"
                        ? test::ffmpegMake(path, c.options, 1, 48000, samples, scratch)
                        : test::soxMake(path, c.options, 1, 48000, samples, scratch);
  ASSERT_TRUE(made) << c.tool << " " << c.options;

  test::LogCapture log;
  ASSERT_STREQ(openSoundFile(app, path), "OK") << log.text();
  EXPECT_EQ(log.contains("\nNativeEndian : OK\n"), c.nativeEndian) << log.text();
  const std::vector<float> loaded = test::publishedSamples(app);
  if (std::string(c.tool) == "ffmpeg") {
    // ffmpeg is given 32-bit floats and stores 32-bit floats, so nothing may be rounded on the
    // way.
    expectSameBits(loaded, samples);
  } else {
    // sox keeps samples as 32-bit integers inside: the stored values are
    // close to the source, and exactly what another peer reads back.
    ASSERT_EQ(loaded.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      // The source is clamped since sox's integers cannot go beyond full scale. The tolerance
      // leaves ample room: an integer step is 2^-31, about 4.7e-10, and rounding to a float near 1
      // adds at most about 6e-8.
      ASSERT_NEAR(loaded[i], std::clamp(samples[i], -1.0f, 1.0f), 1e-6f) << i;
    }
    // Bit equality is asked for between two readers of the same file, not with the source. Where
    // ffmpeg is not installed, the comparison above has to do.
    if (test::haveProgram("ffmpeg")) expectSameBits(loaded, test::ffmpegSamples(path));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerFiles,
    ::testing::Values(
        PeerCase{"FfmpegCafBigEndian", "ffmpeg", "-c:a pcm_f32be", "be.caf", false},
        PeerCase{"FfmpegCafLittleEndian", "ffmpeg", "-c:a pcm_f32le", "le.CAF", true},
        PeerCase{"FfmpegAiffC", "ffmpeg", "-c:a pcm_f32be -f aiff", "ff.aif", false},
        PeerCase{"SoxCafFloat", "sox", "-t caf -e floating-point -b 32", "sx.caf", false},
        PeerCase{"SoxAiffCFloat", "sox", "-t aifc -e floating-point -b 32", "sx.AIF", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that must be refused, with the checks whose lines must then be absent.
struct RefusedCase {
  // Used as the test's name, under the same restrictions as in PeerCase.
  const char* name;
  int format;  // 0: not a sound file at all
  int channels;
  int rate;
  // Lines of the checks this file fails. A check left out here is not claimed to have passed; the
  // test says nothing about its line.
  std::vector<const char*> missingLines;
};

class RefusedFiles : public AudioFileReader, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, AlertAndKeepTheBuffer) {
  const RefusedCase& c = GetParam();
  const std::string path = dir / "refused.caf";
  if (c.format == 0) {
    test::writeText(path, "this is not a sound file at all, just text\n");
  } else {
    // 64 frames whatever the channel count: the samples are interleaved, so the stereo case needs
    // 128 values.
    test::writeSoundFile(path, c.format, c.channels, c.rate,
                         std::vector<float>(64 * static_cast<size_t>(c.channels), 0.25f));
  }
  loadPrevious();
  test::LogCapture log;
  EXPECT_STREQ(openSoundFile(app, path), "KO");
  expectPreviousKept();
  // Exactly one alert, and an ASSERT because the lines below index into the list.
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].style, AlertStyle::Critical);
  EXPECT_EQ(alerts.alerts[0].title, "QELP: Error:");
  EXPECT_EQ(alerts.alerts[0].message, "QELP CAN'T READ THE FILE:\nrefused.caf");
  EXPECT_TRUE(log.contains("\nFILE NOT READABLE\n"));
  // The text of the refusal does not contain this one, so both expectations can hold together: a
  // file must not be reported both ways.
  EXPECT_FALSE(log.contains("FILE IS READABLE\n"));
  for (const char* line : c.missingLines) EXPECT_FALSE(log.contains(line)) << line << log.text();
}

// Without an endian flag libsndfile writes CAF big-endian, as the CafFloatDefaultIsBig case below
// shows.
constexpr int kCafFloat = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
// Each sound file here departs from mono 32-bit float at 48000 in one property, so that property
// is what refuses it. Double is the subtle one: its description has the float flag, yet its Float
// line must be absent as well as the 32-bit one. NotASoundFile uses neither its channels nor its
// rate.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFiles,
    ::testing::Values(
        RefusedCase{"Stereo", kCafFloat, 2, 48000, {"Mono : OK"}},
        RefusedCase{"OtherRate", kCafFloat, 1, 44100, {"R = "}},
        RefusedCase{
            "Integer16", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1, 48000, {"Float : OK", "32-bit : OK"}},
        RefusedCase{"Integer32", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 1, 48000, {"Float : OK"}},
        RefusedCase{
            "Double", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 1, 48000, {"Float : OK", "32-bit : OK"}},
        RefusedCase{"MuLaw", SF_FORMAT_CAF | SF_FORMAT_ULAW, 1, 48000, {"LinearPCM : OK"}},
        RefusedCase{"NotASoundFile", 0, 1, 0, {"LinearPCM : OK"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioFileReader, PeerMadeStereo16BitAndOtherRateFilesAreRefused) {
  QELP_REQUIRE_PROGRAM("ffmpeg");
  const std::vector<float> samples(960, 0.5f);
  const std::string scratch = dir / "source.f32";
  struct Made {
    const char* name;
    const char* options;
    int channels;
    int rate;
  };
  for (const Made& m : {Made{"stereo.caf", "-c:a pcm_f32le", 2, 48000},
                        Made{"int16.caf", "-c:a pcm_s16le", 1, 48000},
                        Made{"int16.aif", "-c:a pcm_s16be -f aiff", 1, 48000},
                        Made{"slow.caf", "-c:a pcm_f32le", 1, 44100}}) {
    const std::string path = dir / m.name;
    ASSERT_TRUE(test::ffmpegMake(path, m.options, m.channels, m.rate, samples, scratch));
    // Published anew in each round, so each refusal is measured against a generation noted just
    // before it.
    loadPrevious();
    // The recorder keeps adding to its list; without this the second round would find two alerts
    // and fail the count below.
    alerts.alerts.clear();
    EXPECT_STREQ(openSoundFile(app, path), "KO") << m.name;
    expectPreviousKept();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, std::string("QELP CAN'T READ THE FILE:\n") + m.name);
  }
}

TEST_F(AudioFileReader, MissingFileIsRefused) {
  loadPrevious();
  // A path that cannot be opened takes the same way out as an unsuitable file: "KO", one alert
  // with the bare file name, and the buffer kept.
  EXPECT_STREQ(openSoundFile(app, dir / "gone.aif"), "KO");
  expectPreviousKept();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].message, "QELP CAN'T READ THE FILE:\ngone.aif");
}

TEST_F(AudioFileReader, RefusedNameShowsAsInAFileURL) {
  const std::string path = dir / "my take #2.caf";
  // Stereo serves merely to get the file refused; the test is about the name. The space has to
  // come out as %20 and the # as %23.
  test::writeSoundFile(path, kCafFloat, 2, 48000, std::vector<float>(8, 0.0f));
  EXPECT_STREQ(openSoundFile(app, path), "KO");
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].message, "QELP CAN'T READ THE FILE:\nmy%20take%20%232.caf");
}

TEST_F(AudioFileReader, RefusalMessageIsCutTo511Characters) {
  const std::string name = std::string(200, ' ') + ".caf";  // 600 escaped characters
  // Called directly, since building the message needs no file. Uncut it would have 26 + 600 + 4 =
  // 630 characters.
  const std::string message = refusalMessage("/somewhere/" + name);
  EXPECT_EQ(message.size(), 511u);
  // rfind from position 0 tests for a prefix. After the 26 leading characters 485 remain, which is
  // 161 whole "%20" and two characters more: the cut may fall inside an escape.
  EXPECT_EQ(message.rfind("QELP CAN'T READ THE FILE:\n%20%20", 0), 0u);
}

// The rate must equal the run's exactly: a rate libsndfile would round to
// 48000 is still another rate.
TEST_F(AudioFileReader, RateIsComparedExactlyAsStored) {
  const std::vector<float> samples(32, 0.5f);
  const std::string caf = dir / "near.caf";
  ASSERT_TRUE(saveAsAudioFile(caf, samples, test::kRate).ok());
  std::vector<uint8_t> bytes = test::readBytes(caf);
  // Guards the fixed offset used below: 8 bytes of file header, then the chunk's 4-byte type and
  // 8-byte size, put the description's first field, the rate, at byte 20.
  ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "desc");
  // A quarter is exact in binary, both in CAF's 64-bit double and in AIFF's 80-bit number, so the
  // rate read back can be compared with ==.
  const double nearRate = 48000.25;
  uint64_t bits;
  std::memcpy(&bits, &nearRate, sizeof bits);
  // CAF stores the double big-endian: i = 0 shifts by 56 and puts the highest byte at 20, i = 7
  // shifts by 0 and puts the lowest at 27.
  for (int i = 0; i < 8; ++i) bytes[20 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  test::writeBytes(caf, bytes);

  const std::string aif = dir / "near.aif";
  ASSERT_TRUE(saveAsAudioFile(aif, samples, test::kRate).ok());
  bytes = test::readBytes(aif);
  const std::string text(bytes.begin(), bytes.end());
  const size_t comm = text.find("COMM");
  ASSERT_NE(comm, std::string::npos);
  unsigned char extended[10];
  test::encodeExtended(nearRate, extended);
  // The rate follows the chunk's type (4), size (4), channel count (2), frame count (4) and sample
  // size (2), which is 16 bytes from the start of "COMM".
  std::memcpy(bytes.data() + comm + 16, extended, sizeof extended);
  test::writeBytes(aif, bytes);

  for (const std::string& path : {caf, aif}) {
    const auto d = describeSoundFile(path);
    ASSERT_TRUE(d.has_value()) << path;
    EXPECT_EQ(d->format.mSampleRate, nearRate) << path;
    EXPECT_STREQ(openSoundFile(app, path), "KO") << path;
  }
  // The counter-check: with the run at 48000.25 the same two files load, so nothing but the rate
  // had refused them, and the patched bytes left them well formed.
  test::setUpRun(app, nearRate);
  for (const std::string& path : {caf, aif}) EXPECT_STREQ(openSoundFile(app, path), "OK") << path;
}

// The stream description as derived from libsndfile.
struct DescriptionCase {
  const char* name;
  int format;
  int channels;
  uint32_t formatID;
  uint32_t flags;
  uint32_t bits;
  // Negative for floating-point samples, such as -32 or -64. A-law shows why it is separate from
  // bits: it has a source depth of 8 but 0 bits per channel.
  int32_t sourceBitDepth;
};

class Description : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(Description, DerivedFromTheFile) {
  const DescriptionCase& c = GetParam();
  test::TempDir dir;
  // One neutral extension for every container, so the description has to come from the content.
  const std::string path = dir / "d.snd";
  test::writeSoundFile(path, c.format, c.channels, 32000,
                       std::vector<float>(10 * static_cast<size_t>(c.channels), 0.0f));
  const auto d = describeSoundFile(path);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->format.mFormatID, c.formatID);
  EXPECT_EQ(d->format.mFormatFlags, c.flags);
  EXPECT_EQ(d->format.mBitsPerChannel, c.bits);
  EXPECT_EQ(d->format.mChannelsPerFrame, static_cast<uint32_t>(c.channels));
  EXPECT_EQ(d->format.mSampleRate, 32000.0);
  EXPECT_EQ(d->sourceBitDepth, c.sourceBitDepth);
  // Ten frames were written for each case, and here a packet is one frame, A-law included,
  // whatever the channel count.
  EXPECT_EQ(d->packetCount, 10u);
  if (c.formatID == kAudioFormatLinearPCM) {
    EXPECT_EQ(d->format.mFramesPerPacket, 1u);
    // Stereo 16-bit gives 16 / 8 * 2 = 4 bytes, mono 24-bit gives 3: the samples are packed,
    // without padding to a wider word.
    EXPECT_EQ(d->format.mBytesPerPacket, c.bits / 8 * static_cast<uint32_t>(c.channels));
    EXPECT_EQ(d->format.mBytesPerFrame, d->format.mBytesPerPacket);
  }
}

constexpr uint32_t kFloat = kAudioFormatFlagIsFloat;
constexpr uint32_t kBig = kAudioFormatFlagIsBigEndian;
constexpr uint32_t kPacked = kAudioFormatFlagIsPacked;
constexpr uint32_t kSigned = kAudioFormatFlagIsSignedInteger;
// A row without kBig describes little-endian data. WAV is so by itself, CAF only when asked.
INSTANTIATE_TEST_SUITE_P(
    Formats, Description,
    ::testing::Values(
        DescriptionCase{"CafFloatLittle", SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE, 1,
                        kAudioFormatLinearPCM, kFloat | kPacked, 32, -32},
        DescriptionCase{"CafFloatDefaultIsBig", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1,
                        kAudioFormatLinearPCM, kFloat | kPacked | kBig, 32, -32},
        DescriptionCase{"AiffFloat", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, kAudioFormatLinearPCM,
                        kFloat | kPacked | kBig, 32, -32},
        DescriptionCase{"AiffInt16Stereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2,
                        kAudioFormatLinearPCM, kSigned | kPacked | kBig, 16, 16},
        DescriptionCase{"CafInt24Little", SF_FORMAT_CAF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE, 1,
                        kAudioFormatLinearPCM, kSigned | kPacked, 24, 24},
        DescriptionCase{"CafDouble", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 1, kAudioFormatLinearPCM,
                        kFloat | kPacked | kBig, 64, -64},
        DescriptionCase{"WavFloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kAudioFormatLinearPCM,
                        kFloat | kPacked, 32, -32},
        DescriptionCase{"CafALaw", SF_FORMAT_CAF | SF_FORMAT_ALAW, 1, fourCC("alaw"), 0, 0, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// The non-finite samples set to 0 are counted in the load's warning.
TEST_F(AudioFileReader, NonFiniteSamplesAreSaid) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string path = dir / "odd.caf";
  test::writeSoundFile(path, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 48000, {nan, 0.5f, inf, -inf});
  // readSoundFile hands back the block, the reason and the warning, so the wording can be checked
  // here without going through alerts or the log.
  const FileLoad load = readSoundFile(app, path);
  ASSERT_TRUE(load.block.has_value()) << load.reason;
  EXPECT_EQ(load.warning, "3 samples were not finite numbers and were set to 0");
  test::writeSoundFile(path, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 48000, {0.5f, nan});
  // The count of one has its own wording, and the finite file below must give no warning at all.
  EXPECT_EQ(readSoundFile(app, path).warning, "1 sample was not a finite number and was set to 0");
  test::writeSoundFile(path, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 48000, {0.5f, 0.25f});
  EXPECT_EQ(readSoundFile(app, path).warning, "");
}

// ffmpeg writing CAF to a pipe cannot go back to fill in the data chunk's
// size and leaves it -1: "to the end of the file".
TEST_F(AudioFileReader, StreamedCafIsReadToTheEnd) {
  QELP_REQUIRE_PROGRAM("ffmpeg");
  const std::vector<float> samples = test::varietyOfSamples(30000, 9);
  std::vector<float> finite(samples.size());
  // The transformed samples are both what ffmpeg is given and what is expected back, so the
  // comparison holds whatever this step changed.
  std::transform(samples.begin(), samples.end(), finite.begin(), stripeNaN);
  test::writeFloats(dir / "s.f32", finite);
  const std::string path = dir / "streamed.caf";
  ASSERT_EQ(test::run("ffmpeg -nostdin -v error -f f32le -ar 48000 -ac 1 -i " +
                      test::quoted(dir / "s.f32") + " -c:a pcm_f32be -f caf pipe: > " +
                      test::quoted(path))
                .status,
            0);
  const std::vector<uint8_t> bytes = test::readBytes(path);
  const size_t data = test::chunkAt(bytes, "data");
  // Makes sure the file really has the open-ended size: the 8 bytes after the chunk's type are all
  // 0xFF, which is -1. With a size filled in, the test would pass without touching the case.
  ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + data + 4, bytes.begin() + data + 12),
            std::vector<uint8_t>(8, 0xFF));
  const FileLoad load = readSoundFile(app, path);
  ASSERT_TRUE(load.block.has_value()) << load.reason;
  const auto got = load.block->samples();
  expectSameBits(std::vector<float>(got.begin(), got.end()), finite);
  // An open-ended data chunk is a normal form, so unlike left-over bytes it earns no warning.
  EXPECT_EQ(load.warning, "");
}

// A data chunk whose size is no whole number of frames: the whole ones load,
// and the warning says how many bytes were left.
TEST_F(AudioFileReader, CafDataShortOfAWholeFrameLoadsAndSaysSo) {
  const std::string path = dir / "short.caf";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(1000, 0.25f), test::kRate).ok());
  std::vector<uint8_t> bytes = test::readBytes(path);
  // Three bytes of a next sample, and a data size that counts them.
  bytes.insert(bytes.end(), {0x3E, 0x80, 0x00});
  // chunkAt gives the position of the chunk's type; the big-endian 64-bit size starts 4 bytes
  // later.
  const size_t sizeAt = test::chunkAt(bytes, "data") + 4;
  uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size = (size << 8) | bytes[sizeAt + static_cast<size_t>(i)];
  // File and size grow by the same 3 bytes, so the chunk still ends where the file does and is not
  // malformed. The 4003 bytes of samples then hold 1000 whole frames with 3 left. This relies on
  // the data being the last chunk.
  size += 3;
  for (int i = 0; i < 8; ++i) bytes[sizeAt + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (56 - 8 * i));
  test::writeBytes(path, bytes);
  const FileLoad load = readSoundFile(app, path);
  ASSERT_TRUE(load.block.has_value()) << load.reason;
  EXPECT_EQ(load.block->size(), 1000);
  EXPECT_EQ(load.warning, "the last 3 bytes of the data are not a whole frame and were ignored");
}

// A chunk size that runs past the end of the file, in each of the chunks
// before the data, is a malformed chunk, not an empty file.
TEST_F(AudioFileReader, CorruptChunkSizesAreMalformedChunks) {
  const std::string path = dir / "bad.caf";
  // libsndfile's own CAF writer adds a 'peak' chunk for float data.
  test::writeSoundFile(path, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 48000,
                       std::vector<float>(4800, 0.25f));
  const std::vector<uint8_t> good = test::readBytes(path);
  const struct {
    const char* chunk;
    // The whole text is compared, offsets included: 8 bytes of header and 12 + 32 of 'desc' put
    // 'peak' at 52, and its 12 + 16 for one channel put 'free' at 80.
    const char* reason;
  } cases[] = {
      {"desc", "malformed chunk: the 'desc' chunk's size is 281474976710655 bytes, not 32"},
      {"peak", "malformed chunk: the 'peak' chunk at byte 52 runs past the end of the file"},
      {"free", "malformed chunk: the 'free' chunk at byte 80 runs past the end of the file"},
  };
  for (const auto& c : cases) {
    // Starts from the intact bytes each time, so a single chunk is wrong per case and the reason
    // can be tied to it.
    std::vector<uint8_t> bytes = good;
    const size_t at = test::chunkAt(bytes, c.chunk);
    // Fills the low six of the size's eight bytes and leaves the top two, which are 0 for such
    // small chunks. The size becomes 2^48 - 1 = 281474976710655: huge but positive, and so
    // distinct from the -1 that means "to the end".
    for (size_t i = 0; i < 6; ++i) bytes[at + 6 + i] = 0xFF;
    test::writeBytes(path, bytes);
    const FileLoad load = readSoundFile(app, path);
    EXPECT_FALSE(load.block.has_value()) << c.chunk;
    EXPECT_EQ(load.reason, c.reason);
  }
}

}  // namespace
}  // namespace qelp
