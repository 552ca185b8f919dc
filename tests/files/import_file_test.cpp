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

}  // namespace
}  // namespace qelp
