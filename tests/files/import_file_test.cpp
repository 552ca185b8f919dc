// SPDX-License-Identifier: MIT
// Import decodes by content whatever the name: every container and encoding
// the peers write, mixed or one channel, at the file's rate bit for bit or
// converted; damaged and doubtful files are each refused with one reason,
// with no block.

#include "files/import_file.h"

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

#include "files/audio_file_writer.h"
#include "files/memory_bound.h"
#include "files/raw_reader.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;

constexpr int kFrames = 12000;

// Values on the 8-bit grid (multiples of 1/128 in [-1, 127/128]): every
// lossless encoding of 8 bits or more stores them exactly, so a decoded
// sample must equal its source bit for bit.
float gridValue(int i, int channel) {
  const double x = std::sin(0.0123 * i * (channel + 1) + channel);
  // + 0.0: no negative zero, which an integer cannot store.
  return static_cast<float>(std::clamp(std::round(x * 100.0), -128.0, 127.0) / 128.0 + 0.0);
}

std::vector<float> gridSamples(int channels) {
  std::vector<float> s(static_cast<size_t>(kFrames * channels));
  for (int i = 0; i < kFrames; ++i) {
    for (int c = 0; c < channels; ++c) s[static_cast<size_t>(i * channels + c)] = gridValue(i, c);
  }
  return s;
}

ImportedSound importFile(const std::string& path, int channel = 0, double rate = 0.0) {
  ImportRequest request;
  request.path = path;
  request.channel = channel;
  request.targetRate = rate;
  return importSoundFile(request);
}

std::vector<float> samplesOf(const ImportedSound& sound) {
  if (!sound.load.block) return {};
  const auto s = sound.load.block->samples();
  return {s.begin(), s.end()};
}

enum class Peer { Sox, Ffmpeg };

struct FormatCase {
  const char* name;
  Peer peer;
  const char* options;  // the peer's output options
  const char* file;     // a name that says nothing true of the content
  const char* encoding;
  const char* description;  // as the summary prints it
  bool exact;               // lossless: the grid values come back bit for bit
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ImportFormat : public ::testing::TestWithParam<FormatCase> {};

bool make(const FormatCase& c, const std::string& path, int channels, int rate,
          const std::vector<float>& samples, const std::string& scratch) {
  return c.peer == Peer::Sox ? test::soxMake(path, c.options, channels, rate, samples, scratch)
                             : test::ffmpegMake(path, c.options, channels, rate, samples, scratch);
}

// Mono at its own rate, a stereo mix and the second channel: the lossless
// ones exactly, the lossy ones close to the source.
TEST_P(ImportFormat, DecodesMonoMixAndChannel) {
  const FormatCase& c = GetParam();
  QELP_REQUIRE_PROGRAM(c.peer == Peer::Sox ? "sox" : "ffmpeg");
  test::TempDir dir;
  const int rate = 48000;
  for (const int channels : {1, 2}) {
    const std::vector<float> source = gridSamples(channels);
    const std::string path = dir / (std::to_string(channels) + c.file);
    ASSERT_TRUE(make(c, path, channels, rate, source, dir / "source.f32")) << c.name;
    for (const int channel : channels == 1 ? std::vector<int>{0} : std::vector<int>{0, 2}) {
      const ImportedSound sound = importFile(path, channel);
      ASSERT_TRUE(sound.load.block.has_value()) << c.name << ": " << sound.load.reason;
      EXPECT_EQ(sound.load.status, "OK");
      EXPECT_EQ(sound.encoding, c.encoding);
      EXPECT_EQ(sound.channels, channels);
      EXPECT_EQ(sound.sourceRate, rate);
      EXPECT_EQ(sound.load.rate, rate);
      const std::string layout = channels == 1 ? "mono"
                                 : channel == 0 ? "2 channels mixed"
                                                : "channel 2 of 2";
      EXPECT_EQ(sound.summary, (std::to_string(channels) + c.file) + ": " +
                                   c.description + ", " + layout + ", 48000 Hz, 0:00.3");
      const std::vector<float> got = samplesOf(sound);
      std::vector<float> want(kFrames);
      for (int i = 0; i < kFrames; ++i) {
        want[static_cast<size_t>(i)] = channels == 1   ? gridValue(i, 0)
                                       : channel == 2 ? gridValue(i, 1)
                                                      : (gridValue(i, 0) + gridValue(i, 1)) / 2.0f;
      }
      if (c.exact) {
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (size_t i = 0; i < want.size(); ++i) {
          ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << c.name << " sample " << i;
        }
      } else {
        // Lossy: the length within an encoder's padding, and the sound close
        // to the source where the codec delay no longer matters.
        ASSERT_NEAR(static_cast<double>(got.size()), kFrames, 2000.0) << c.name;
        ASSERT_EQ(got.size(), static_cast<size_t>(sound.sourceFrames));
        double error = 0.0;
        double energy = 0.0;
        const size_t n = std::min(got.size(), want.size());
        double best = 1e300;
        // The codec may delay the sound by up to a few hundred samples.
        for (size_t delay = 0; delay < 1200; ++delay) {
          error = 0.0;
          energy = 0.0;
          for (size_t i = 2000; i + delay < n && i < 10000; ++i) {
            const double d = got[i + delay] - want[i];
            error += d * d;
            energy += static_cast<double>(want[i]) * want[i];
          }
          best = std::min(best, error / energy);
        }
        EXPECT_LT(10.0 * std::log10(best), -15.0) << c.name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ImportFormat,
    ::testing::Values(
        FormatCase{"WavU8", Peer::Sox, "-D -t wav -e unsigned -b 8", "a.dat", "8-bit", "8-bit WAV", true},
        FormatCase{"Wav16", Peer::Sox, "-D -t wav -b 16", "a.raw", "16-bit", "16-bit WAV", true},
        FormatCase{"Wav24", Peer::Sox, "-D -t wav -b 24", "a.caf", "24-bit", "24-bit WAV", true},
        FormatCase{"Wav32", Peer::Sox, "-D -t wav -e signed -b 32", "a", "32-bit", "32-bit WAV", true},
        FormatCase{"WavFloat", Peer::Sox, "-t wav -e floating-point -b 32", "a.mp3", "32-bit float",
                   "32-bit float WAV", true},
        FormatCase{"WavDouble", Peer::Sox, "-t wav -e floating-point -b 64", "a.wav", "64-bit float",
                   "64-bit float WAV", true},
        FormatCase{"WavUlaw", Peer::Sox, "-t wav -e u-law", "a.wav", "µ-law", "µ-law WAV", false},
        FormatCase{"WavAlaw", Peer::Sox, "-t wav -e a-law", "a.wav", "A-law", "A-law WAV", false},
        FormatCase{"W64", Peer::Sox, "-D -t w64 -b 16", "a.w64", "16-bit", "16-bit W64", true},
        FormatCase{"Rf64", Peer::Ffmpeg, "-c:a pcm_s24le -rf64 always -f wav", "a.wav", "24-bit",
                   "24-bit RF64", true},
        FormatCase{"Aiff8", Peer::Sox, "-D -t aiff -b 8", "a.aif", "8-bit", "8-bit AIFF", true},
        FormatCase{"Aiff16", Peer::Sox, "-D -t aiff -b 16", "a.txt", "16-bit", "16-bit AIFF", true},
        FormatCase{"Aiff24", Peer::Ffmpeg, "-c:a pcm_s24be -f aiff", "a.aiff", "24-bit",
                   "24-bit AIFF", true},
        FormatCase{"AifcFloat", Peer::Sox, "-t aifc -e floating-point -b 32", "a.aifc",
                   "32-bit float", "32-bit float AIFF-C", true},
        FormatCase{"Aifc16", Peer::Sox, "-D -t aifc -b 16", "a.aifc", "16-bit", "16-bit AIFF-C", true},
        FormatCase{"Caf16", Peer::Ffmpeg, "-c:a pcm_s16be -f caf", "a.caf", "16-bit", "16-bit CAF", true},
        FormatCase{"CafFloat", Peer::Ffmpeg, "-c:a pcm_f32le -f caf", "a.bin", "32-bit float",
                   "32-bit float CAF", true},
        FormatCase{"CafDouble", Peer::Ffmpeg, "-c:a pcm_f64be -f caf", "a.caf", "64-bit float",
                   "64-bit float CAF", true},
        FormatCase{"Flac16", Peer::Sox, "-D -t flac -b 16", "a.wav", "16-bit", "16-bit FLAC", true},
        FormatCase{"Flac24", Peer::Ffmpeg, "-c:a flac -sample_fmt s32 -f flac", "a.flac", "24-bit",
                   "24-bit FLAC", true},
        FormatCase{"OggVorbis", Peer::Ffmpeg, "-c:a libvorbis -q:a 6 -f ogg", "a.ogg", "Vorbis",
                   "Ogg Vorbis", false},
        FormatCase{"Opus", Peer::Ffmpeg, "-c:a libopus -b:a 192k -f ogg", "a.opus", "Opus",
                   "Ogg Opus", false},
        FormatCase{"Mp3", Peer::Ffmpeg, "-c:a libmp3lame -b:a 256k -f mp3", "a.mp3", "MPEG layer III",
                   "MP3", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Other rates are converted to the target; the length follows the ratio,
// and the summary names both rates.
TEST(Import, ConvertsToTheTargetRate) {
  QELP_REQUIRE_PROGRAM("sox");
  test::TempDir dir;
  const std::string path = dir / "song.flac";
  ASSERT_TRUE(test::soxMake(path, "-D -t flac -b 24", 2, 44100, gridSamples(2), dir / "s.f32"));
  const struct {
    int channel;
    double rate;
    const char* summary;
    size_t frames;
  } cases[] = {
      {0, 48000.0, "song.flac: 24-bit FLAC, 2 channels mixed, 44100 → 48000 Hz, 0:00.3", 13061},
      {1, 96000.0, "song.flac: 24-bit FLAC, channel 1 of 2, 44100 → 96000 Hz, 0:00.3", 26122},
      {2, 22050.0, "song.flac: 24-bit FLAC, channel 2 of 2, 44100 → 22050 Hz, 0:00.3", 6000},
      {0, 44100.0, "song.flac: 24-bit FLAC, 2 channels mixed, 44100 Hz, 0:00.3", 12000},
  };
  for (const auto& c : cases) {
    const ImportedSound sound = importFile(path, c.channel, c.rate);
    ASSERT_TRUE(sound.load.block.has_value()) << sound.load.reason;
    EXPECT_EQ(sound.summary, c.summary);
    EXPECT_EQ(sound.load.rate, c.rate);
    EXPECT_EQ(sound.sourceRate, 44100.0);
    EXPECT_NEAR(static_cast<double>(sound.load.block->size()), static_cast<double>(c.frames), 1.0)
        << c.summary;
  }
}

// The same bits as the seed's reader gives for a mono float CAF at the
// run's rate, NaN and infinities set to 0 and counted.
TEST(Import, MonoAtTheTargetRateKeepsTheDecodedBits) {
  test::TempDir dir;
  std::vector<float> samples = test::varietyOfSamples(100000, 7);
  samples[10] = std::numeric_limits<float>::quiet_NaN();
  samples[20] = std::numeric_limits<float>::infinity();
  samples[99999] = -std::numeric_limits<float>::infinity();
  const std::string path = dir / "v.caf";
  ASSERT_TRUE(saveAsAudioFile(path, samples, 48000.0).ok());
  const ImportedSound sound = importFile(path, 0, 48000.0);
  ASSERT_TRUE(sound.load.block.has_value()) << sound.load.reason;
  ASSERT_EQ(sound.load.block->size(), 100000);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(bitsOf(sound.load.block->data()[i]), bitsOf(stripeNaN(samples[i]))) << i;
  }
  for (int64_t i = 0; i < kLoadSpareSamples; ++i) {
    ASSERT_EQ(bitsOf(sound.load.block->data()[100000 + i]), 0u);
  }
  EXPECT_EQ(sound.load.warning, "3 samples were not finite numbers and were set to 0");
  EXPECT_EQ(sound.summary, "v.caf: 32-bit float CAF, mono, 48000 Hz, 0:02.1");
}

// A stream written by a peer to a pipe: sizes that say "to the end".
TEST(Import, StreamedFilesAreReadToTheirEnd) {
  QELP_REQUIRE_PROGRAM("ffmpeg");
  test::TempDir dir;
  test::writeFloats(dir / "s.f32", gridSamples(1));
  for (const char* format : {"-c:a pcm_s16le -f wav", "-c:a pcm_f32be -f caf", "-c:a flac -f flac"}) {
    const std::string path = dir / "streamed";
    ASSERT_EQ(test::run("ffmpeg -nostdin -v error -f f32le -ar 48000 -ac 1 -i " +
                        test::quoted(dir / "s.f32") + " " + format + " pipe: > " +
                        test::quoted(path))
                  .status,
              0);
    const ImportedSound sound = importFile(path);
    ASSERT_TRUE(sound.load.block.has_value()) << format << ": " << sound.load.reason;
    const std::vector<float> got = samplesOf(sound);
    ASSERT_EQ(got.size(), static_cast<size_t>(kFrames)) << format;
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], gridValue(i, 0));
  }
}

// The files each refusal is about, made by the peers or from their bytes.
struct BadCase {
  const char* name;
  std::function<bool(const std::string& path, const test::TempDir& dir)> make;
  int channel;
  const char* reason;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

bool soxWav(const std::string& path, const test::TempDir& dir, const char* options = "-b 16",
            int channels = 1) {
  return test::soxMake(path, std::string("-D -t wav ") + options, channels, 48000,
                       gridSamples(channels), dir / "s.f32");
}

// Sets the 32-bit little-endian value at `at`.
void poke32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

bool damaged(const std::string& path, const std::function<void(std::vector<uint8_t>&)>& damage) {
  std::vector<uint8_t> bytes = test::readBytes(path);
  damage(bytes);
  test::writeBytes(path, bytes);
  return true;
}

// A sox WAV has its rate at byte 24 and its byte rate at 28.
auto wavAtRate(uint32_t rate) {
  return [rate](const std::string& path, const test::TempDir& dir) {
    return soxWav(path, dir) && damaged(path, [rate](std::vector<uint8_t>& b) {
             poke32(b, 24, rate);
             poke32(b, 28, rate * 2);
           });
  };
}

auto cutInHalf(const char* peerOptions, Peer peer) {
  return [=](const std::string& path, const test::TempDir& dir) {
    const std::vector<float> source = gridSamples(2);
    const bool made =
        peer == Peer::Sox
            ? test::soxMake(path, peerOptions, 2, 48000, source, dir / "s.f32")
            : test::ffmpegMake(path, peerOptions, 2, 48000, source, dir / "s.f32");
    return made && damaged(path, [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); });
  };
}

class ImportRefusal : public ::testing::TestWithParam<BadCase> {};

TEST_P(ImportRefusal, SaysWhyAndPublishesNothing) {
  const BadCase& c = GetParam();
  QELP_REQUIRE_PROGRAM("sox");
  QELP_REQUIRE_PROGRAM("ffmpeg");
  test::TempDir dir;
  const std::string path = dir / "bad.wav";
  ASSERT_TRUE(c.make(path, dir)) << c.name;
  const ImportedSound sound = importFile(path, c.channel, 48000.0);
  EXPECT_FALSE(sound.load.block.has_value());
  EXPECT_FALSE(sound.cancelled);
  EXPECT_EQ(sound.load.status, "KO");
  EXPECT_EQ(sound.load.reason, c.reason);
  EXPECT_EQ(sound.load.alert, "QELP CAN'T READ THE FILE:\nbad.wav");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportRefusal,
    ::testing::Values(
        BadCase{"NoFrames",
                [](const std::string& p, const test::TempDir&) {
                  return test::run("sox -n -r 48000 -c 1 -b 16 -t wav " + test::quoted(p) +
                                   " trim 0 0").status == 0;
                },
                0, "holds no samples"},
        BadCase{"HundredsOfChannels",
                [](const std::string& p, const test::TempDir&) {
                  return test::run("sox -n -r 8000 -c 300 -b 16 -t wav " + test::quoted(p) +
                                   " synth 0.01 sine 440").status == 0;
                },
                0, "the file has 300 channels: Import reads at most 64"},
        BadCase{"ChannelBeyondTheFile",
                [](const std::string& p, const test::TempDir& d) {
                  return soxWav(p, d, "-b 16", 2);
                },
                3, "channel 3 was asked for: the file has 2 channels"},
        BadCase{"Rate1Hz", wavAtRate(1), 0,
                "the sample rate 1 Hz is outside the 1000 to 1000000 Hz that Import reads"},
        BadCase{"Rate10MHz", wavAtRate(10000000), 0,
                "the sample rate 10000000 Hz is outside the 1000 to 1000000 Hz that Import reads"},
        BadCase{"Rate0", wavAtRate(0), 0, "the sample rate 0 is below 1 Hz"},
        BadCase{"TruncatedFlac", cutInHalf("-D -t flac -b 16", Peer::Sox), 0,
                "truncated: the header promises 12000 frames, the file decodes to 4096"},
        BadCase{"TruncatedMp3", cutInHalf("-c:a libmp3lame -b:a 128k -f mp3", Peer::Ffmpeg), 0,
                "truncated: the header promises 12000 frames, the file decodes to 4655"},
        BadCase{"WavDataSizeLies",
                [](const std::string& p, const test::TempDir& d) {
                  // sox's plain 16-bit WAV: the data size at byte 40.
                  return soxWav(p, d) && damaged(p, [](std::vector<uint8_t>& b) {
                           poke32(b, 40, 4 * kFrames);
                         });
                },
                0, "truncated: the header promises 24000 samples, the file holds 12000"},
        BadCase{"RawFloats",
                [](const std::string& p, const test::TempDir&) {
                  test::writeFloats(p, gridSamples(1));
                  return true;
                },
                0, "not an audio file that Import decodes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Larger than the memory a load may hold: the out-of-memory alert.
TEST(Import, LargerThanMemoryIsRefused) {
  QELP_REQUIRE_PROGRAM("sox");
  test::TempDir dir;
  const std::string path = dir / "big.wav";
  ASSERT_TRUE(soxWav(path, dir, "-b 16", 2));
  setLoadMemoryBoundForTests(4 * 1000);
  const ImportedSound sound = importFile(path, 0, 48000.0);
  setLoadMemoryBoundForTests(std::nullopt);
  EXPECT_FALSE(sound.load.block.has_value());
  EXPECT_EQ(sound.load.reason, "not enough memory for 12000 samples");
  EXPECT_EQ(sound.load.alert, "Not enough memory for this operation.");
}

// Cancel between blocks: no block, no alert, and the progress counted input
// frames up to there.
TEST(Import, CancelStopsBetweenBlocks) {
  test::TempDir dir;
  const std::string path = dir / "long.wav";
  test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
                       std::vector<float>(2 * 1000000, 0.25f));
  CancelToken cancel;
  Progress progress;
  progress.onAdvance([&](int64_t) { cancel.cancel(); });
  ImportRequest request;
  request.path = path;
  request.targetRate = 48000.0;
  request.control = WorkControl{&cancel, &progress};
  const ImportedSound sound = importSoundFile(request);
  EXPECT_TRUE(sound.cancelled);
  EXPECT_FALSE(sound.load.block.has_value());
  EXPECT_TRUE(sound.load.alert.empty());
  EXPECT_EQ(progress.total(), 1000000);
  EXPECT_EQ(progress.done(), 65536);
}

// The output is sized for the whole conversion once: a memory bound just
// above the converted floats is enough, for upward and downward rates (a
// growth at the flush would need half as much again).
TEST(Import, ConversionHoldsNoMoreThanItsOutput) {
  test::TempDir dir;
  const std::string path = dir / "long.wav";
  test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100,
                       std::vector<float>(2 * 300000, 0.25f));
  for (const double rate : {48000.0, 96000.0, 22050.0, 44100.0}) {
    const double floats = std::ceil(300000.0 * rate / 44100.0) + 64.0 + kLoadSpareSamples;
    setLoadMemoryBoundForTests(static_cast<uint64_t>(floats * 4.0) + 4096);
    const ImportedSound sound = importFile(path, 0, rate);
    setLoadMemoryBoundForTests(std::nullopt);
    ASSERT_TRUE(sound.load.block.has_value()) << rate << ": " << sound.load.reason;
    EXPECT_NEAR(static_cast<double>(sound.load.block->size()), 300000.0 * rate / 44100.0, 1.0);
  }
  // Mono at the file's rate is read straight into the output, which is
  // exactly the samples.
  const std::string mono = dir / "mono.wav";
  test::writeSoundFile(mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                       std::vector<float>(300000, 0.25f));
  setLoadMemoryBoundForTests((300000 + kLoadSpareSamples) * 4 + 4096);
  const ImportedSound sound = importFile(mono, 0, 44100.0);
  setLoadMemoryBoundForTests(std::nullopt);
  ASSERT_TRUE(sound.load.block.has_value()) << sound.load.reason;
  EXPECT_EQ(sound.load.block->size(), 300000);
}

// An MP3 without a Xing or Info header has a length mpg123 estimates: a
// constant bit rate's estimate a little long is no truncation; a variable
// one's estimate too short cuts the decode, and the warning says so.
TEST(Import, Mp3WithoutALengthHeader) {
  QELP_REQUIRE_PROGRAM("ffmpeg");
  test::TempDir dir;
  std::vector<float> source(2 * 220500);
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = 0.25f * std::sin(0.0627f * static_cast<float>(i / 2)) +
                0.25f * std::sin(0.19f * static_cast<float>(i / 2));
  }
  const std::string path = dir / "t.mp3";
  ASSERT_TRUE(test::ffmpegMake(path, "-c:a libmp3lame -b:a 128k -write_xing 0 -f mp3", 2, 44100,
                               source, dir / "s.f32"));
  ImportedSound sound = importFile(path);
  ASSERT_TRUE(sound.load.block.has_value()) << sound.load.reason;
  EXPECT_NEAR(static_cast<double>(sound.load.block->size()), 220500.0, 2000.0);
  EXPECT_EQ(sound.load.warning, "");

  ASSERT_TRUE(test::ffmpegMake(path, "-c:a libmp3lame -q:a 2 -write_xing 0 -f mp3", 2, 44100,
                               source, dir / "s.f32"));
  sound = importFile(path);
  ASSERT_TRUE(sound.load.block.has_value()) << sound.load.reason;
  if (sound.load.block->size() < 200000) {
    EXPECT_NE(sound.load.warning.find("the file has no length header and libsndfile's estimate "
                                      "ended the decode at "),
              std::string::npos)
        << sound.load.warning;
  } else {
    EXPECT_EQ(sound.load.warning, "");
  }
}

TEST(Import, FormatDuration) {
  EXPECT_EQ(formatDuration(0.0), "0:00.0");
  EXPECT_EQ(formatDuration(192.44), "3:12.4");
  EXPECT_EQ(formatDuration(59.96), "1:00.0");
  EXPECT_EQ(formatDuration(3723.5), "1:02:03.5");
}

}  // namespace
}  // namespace qelp
