// SPDX-License-Identifier: MIT
// The container is told by the first bytes: files the peers write, raw
// samples that must stay raw, and heads too short to decide.

#include "files/container_sniff.h"

#include <sys/stat.h>

#include <cmath>

#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

struct SniffCase {
  const char* name;
  const char* command;  // sox or ffmpeg writing OUT; IN is 0.1 s of float samples
  std::optional<SniffedContainer> kind;
};

void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.name; }

class SniffPeerFile : public ::testing::TestWithParam<SniffCase> {};

std::string expand(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("IN"), 2, test::quoted(in));
  command.replace(command.find("OUT"), 3, test::quoted(out));
  return command;
}

TEST_P(SniffPeerFile, IsToldByItsFirstBytes) {
  const SniffCase& c = GetParam();
  const std::string command = c.command;
  QELP_REQUIRE_PROGRAM(command.substr(0, command.find(' ')));
  test::TempDir dir;
  std::vector<float> samples(4800);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.05f * i);
  test::writeFloats(dir / "in.f32", samples);
  const std::string out = dir / "file.bin";
  ASSERT_EQ(test::run(expand(command, dir / "in.f32", out)).status, 0) << command;
  EXPECT_EQ(sniffContainerFile(out), c.kind);
  const std::vector<uint8_t> bytes = test::readBytes(out);
  EXPECT_EQ(sniffContainer(bytes), c.kind);
  if (c.kind) {
    // What the first 16 bytes decide (all but a bare MPEG frame sync, which
    // needs the next frame's header).
    const std::span<const uint8_t> head(bytes.data(), 16);
    if (c.kind != SniffedContainer::Mp3 || bytes[0] == 'I') {
      EXPECT_EQ(sniffContainer(head), c.kind);
    }
  }
}

#define SOX(options) "sox -t f32 -r 48000 -c 1 IN " options " OUT"
#define FFMPEG(options) "ffmpeg -nostdin -v error -y -f f32le -ar 48000 -ac 1 -i IN " options " OUT"

INSTANTIATE_TEST_SUITE_P(
    Peers, SniffPeerFile,
    ::testing::Values(
        SniffCase{"Wav", SOX("-t wav -b 16"), SniffedContainer::Wav},
        SniffCase{"WavFloat", SOX("-t wav -e floating-point"), SniffedContainer::Wav},
        SniffCase{"W64", SOX("-t w64 -b 16"), SniffedContainer::W64},
        SniffCase{"Rf64", FFMPEG("-c:a pcm_s16le -rf64 always -f wav"), SniffedContainer::Rf64},
        SniffCase{"Aiff", SOX("-t aiff -b 16"), SniffedContainer::Aiff},
        SniffCase{"Aifc", SOX("-t aifc -e floating-point"), SniffedContainer::Aifc},
        SniffCase{"Caf", FFMPEG("-c:a pcm_s16be -f caf"), SniffedContainer::Caf},
        SniffCase{"Flac", SOX("-t flac"), SniffedContainer::Flac},
        SniffCase{"OggVorbis", FFMPEG("-c:a libvorbis -f ogg"), SniffedContainer::Ogg},
        SniffCase{"Opus", FFMPEG("-c:a libopus -f ogg"), SniffedContainer::Ogg},
        SniffCase{"Mp3Id3", FFMPEG("-c:a libmp3lame -f mp3"), SniffedContainer::Mp3},
        SniffCase{"Mp3FrameSync", FFMPEG("-c:a libmp3lame -id3v2_version 0 -write_xing 0 -f mp3"),
                  SniffedContainer::Mp3},
        SniffCase{"Mp2FrameSync", FFMPEG("-c:a mp2 -f mp2"), SniffedContainer::Mp3},
        SniffCase{"RawFloats", SOX("-t f32"), std::nullopt},
        SniffCase{"RawBigEndianFloats", SOX("-t f32 -B"), std::nullopt},
        SniffCase{"Au", SOX("-t au"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct BytesCase {
  const char* name;
  std::vector<uint8_t> head;
  std::optional<SniffedContainer> kind;
};

// The bytes of a literal, zeros inside it included.
template <size_t N>
std::vector<uint8_t> text(const char (&s)[N]) {
  return std::vector<uint8_t>(s, s + N - 1);
}

TEST(Sniff, WrittenBytes) {
  const std::vector<BytesCase> cases = {
      {"RIFX", text("RIFX\0\0\0\0WAVEfmt "), SniffedContainer::Wav},
      {"BW64", text("BW64\xff\xff\xff\xffWAVEds64"), SniffedContainer::Rf64},
      {"RIFF that is no WAVE", text("RIFF\0\0\0\0AVI LIST"), std::nullopt},
      {"FORM that is no AIFF", text("FORM\0\0\0\08SVXVHDR"), std::nullopt},
      {"Too short to decide", text("RIFF"), std::nullopt},
      {"Empty", {}, std::nullopt},
      {"caff", text("caff"), SniffedContainer::Caf},
      // A frame sync whose bit-rate index is 15 (no valid header).
      {"Bad frame header", {0xFF, 0xFB, 0xF0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
      // MPEG 1 layer III, 128 kbit/s, 44100 Hz: 417 bytes to the next frame,
      // which is missing here: zeros.
      {"Lone frame sync", [] {
         std::vector<uint8_t> b(4096);
         b[0] = 0xFF;
         b[1] = 0xFB;
         b[2] = 0x90;
         return b;
       }(), std::nullopt},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(sniffContainer(c.head), c.kind) << c.name;
}

// A FIFO is never opened for a read that waits: the sniff of one is nullopt
// at once, with no writer.
TEST(Sniff, FifoIsNotWaitedFor) {
  test::TempDir dir;
  const std::string path = dir / "fifo.wav";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(sniffContainerFile(path), std::nullopt);
  EXPECT_EQ(sniffContainerFile(dir / "missing.wav"), std::nullopt);
}

}  // namespace
}  // namespace qelp
