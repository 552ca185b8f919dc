// SPDX-License-Identifier: MIT
#include "files/container_sniff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace qelp {
namespace {

// Enough for an MPEG frame header and the one after it at the common
// bit rates, and for every other magic number.
constexpr size_t kSniffBytes = 4096;

bool startsWith(std::span<const uint8_t> head, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return head.size() >= at + n && std::memcmp(head.data() + at, text, n) == 0;
}

// Sony Wave64 opens with the GUID of its "riff" chunk.
constexpr std::array<uint8_t, 16> kW64Riff = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                              0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

// The length in bytes of the MPEG audio frame whose 4-byte header starts at
// `p`, or 0 when those bytes are no valid header (layers I to III, MPEG 1, 2
// and 2.5, no free-format bit rate).
size_t mpegFrameBytes(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const int layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I
  const int rateIndex = p[2] >> 4;
  const int freqIndex = (p[2] >> 2) & 3;
  const int padding = (p[2] >> 1) & 1;
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return 0;
  static constexpr int kRates[2][3][15] = {
      // MPEG 1: layer I, II, III
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      // MPEG 2 and 2.5
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr int kFrequencies[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int layerIndex = 3 - layer;  // 0: I, 1: II, 2: III
  const int bitRate = kRates[mpeg1 ? 0 : 1][layerIndex][rateIndex] * 1000;
  const int frequency = kFrequencies[freqIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  if (layerIndex == 0) return static_cast<size_t>((12 * bitRate / frequency + padding) * 4);
  const int perFrame = layerIndex == 2 && !mpeg1 ? 72 : 144;
  return static_cast<size_t>(perFrame * bitRate / frequency + padding);
}

// A frame sync alone is two bytes raw samples may hold by chance: the frame
// that follows must start with a header too, when the bytes reach it.
bool looksLikeMpegAudio(std::span<const uint8_t> head) {
  if (head.size() < 4) return false;
  const size_t frame = mpegFrameBytes(head.data());
  if (frame == 0) return false;
  if (head.size() < frame + 4) return head.size() < kSniffBytes;
  return mpegFrameBytes(head.data() + frame) != 0;
}

}  // namespace

std::optional<SniffedContainer> sniffContainer(std::span<const uint8_t> head) {
  if (startsWith(head, 8, "WAVE")) {
    if (startsWith(head, 0, "RIFF") || startsWith(head, 0, "RIFX")) return SniffedContainer::Wav;
    if (startsWith(head, 0, "RF64") || startsWith(head, 0, "BW64")) return SniffedContainer::Rf64;
  }
  if (head.size() >= kW64Riff.size() &&
      std::memcmp(head.data(), kW64Riff.data(), kW64Riff.size()) == 0) {
    return SniffedContainer::W64;
  }
  if (startsWith(head, 0, "FORM")) {
    if (startsWith(head, 8, "AIFF")) return SniffedContainer::Aiff;
    if (startsWith(head, 8, "AIFC")) return SniffedContainer::Aifc;
  }
  if (startsWith(head, 0, "caff")) return SniffedContainer::Caf;
  if (startsWith(head, 0, "fLaC")) return SniffedContainer::Flac;
  if (startsWith(head, 0, "OggS")) return SniffedContainer::Ogg;
  if (startsWith(head, 0, "ID3")) return SniffedContainer::Mp3;
  if (looksLikeMpegAudio(head)) return SniffedContainer::Mp3;
  return std::nullopt;
}

const char* containerName(SniffedContainer kind) {
  switch (kind) {
    case SniffedContainer::Wav:
      return "WAV";
    case SniffedContainer::W64:
      return "W64";
    case SniffedContainer::Rf64:
      return "RF64";
    case SniffedContainer::Aiff:
      return "AIFF";
    case SniffedContainer::Aifc:
      return "AIFF-C";
    case SniffedContainer::Caf:
      return "CAF";
    case SniffedContainer::Flac:
      return "FLAC";
    case SniffedContainer::Ogg:
      return "Ogg";
    case SniffedContainer::Mp3:
      return "MP3";
  }
  return "";
}

std::optional<SniffedContainer> sniffContainerFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<uint8_t, kSniffBytes> head{};
  size_t got = 0;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    while (got < head.size()) {
      const ssize_t n = pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
  if (got == 0) return std::nullopt;
  return sniffContainer(std::span<const uint8_t>(head.data(), got));
}

}  // namespace qelp
