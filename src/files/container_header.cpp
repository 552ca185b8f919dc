#include "files/container_header.h"

#include <algorithm>
#include <cstring>

#include "core/audio_format.h"
#include "files/container_rate.h"

namespace qelp {
namespace {

// Chunks a malformed file may chain before the search gives up.
constexpr int kMaxChunks = 4096;

uint64_t bigEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

bool readExactly(const InputSource& input, uint64_t offset, void* into, size_t bytes) {
  return input.readAt(offset, into, bytes) == bytes;
}

// Declared and held frames of `audioBytes` stored from `dataStart` on.
void countFrames(ContainerHeader& h, const InputSource& input, uint64_t dataStart,
                 std::optional<uint64_t> audioBytes, uint64_t bytesPerFrame,
                 std::optional<uint64_t> declaredFrames) {
  if (bytesPerFrame == 0) return;
  const uint64_t available = input.size() > dataStart ? input.size() - dataStart : 0;
  const uint64_t present = audioBytes ? std::min(*audioBytes, available) : available;
  h.heldFrames = present / bytesPerFrame;
  if (declaredFrames) {
    h.declaredFrames = declaredFrames;
  } else if (audioBytes) {
    h.declaredFrames = *audioBytes / bytesPerFrame;
  } else {
    h.declaredFrames = h.heldFrames;
  }
}

// CAF: 'desc' comes first; the samples are in 'data', after a 4-byte edit
// count. A data size of -1 means "to the end of the file".
void readCaf(ContainerHeader& h, const InputSource& input) {
  unsigned char desc[32];
  if (!readExactly(input, 20, desc, sizeof desc)) return;
  const uint64_t rateBits = bigEndian(desc, 8);
  double rate;
  std::memcpy(&rate, &rateBits, sizeof rate);
  h.rate = rate;
  const auto formatID = static_cast<uint32_t>(bigEndian(desc + 8, 4));
  const uint64_t bytesPerPacket = bigEndian(desc + 16, 4);
  const uint64_t framesPerPacket = bigEndian(desc + 20, 4);
  h.channels = static_cast<uint32_t>(bigEndian(desc + 24, 4));
  const bool fixedFrames =
      formatID == kAudioFormatLinearPCM && framesPerPacket == 1 && bytesPerPacket > 0;

  uint64_t at = 8;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    unsigned char header[12];
    if (!readExactly(input, at, header, sizeof header)) break;
    const uint64_t size = bigEndian(header + 4, 8);
    if (std::memcmp(header, "data", 4) == 0) {
      if (!fixedFrames) return;
      const uint64_t start = at + 12 + 4;
      const bool toTheEnd = size == ~uint64_t{0};
      std::optional<uint64_t> audio;
      if (!toTheEnd) audio = size >= 4 ? size - 4 : 0;
      countFrames(h, input, start, audio, bytesPerPacket, std::nullopt);
      return;
    }
    if (size > input.size() - std::min(input.size(), at + 12)) break;
    at += 12 + size;
  }
  // No data chunk: the header promises nothing, and nothing is there.
  if (fixedFrames) countFrames(h, input, input.size(), uint64_t{0}, bytesPerPacket, std::nullopt);
}

uint64_t aiffBytesPerFrame(const ContainerHeader& h, bool aifc, uint32_t compression) {
  if (aifc && (compression == fourCC("fl32") || compression == fourCC("FL32"))) {
    return 4 * uint64_t{h.channels};
  }
  if (aifc && (compression == fourCC("fl64") || compression == fourCC("FL64"))) {
    return 8 * uint64_t{h.channels};
  }
  const bool integer = !aifc || compression == fourCC("NONE") || compression == fourCC("twos") ||
                       compression == fourCC("sowt") || compression == fourCC("in24") ||
                       compression == fourCC("in32");
  if (!integer) return 0;
  return (uint64_t{h.sampleSizeBits} + 7) / 8 * h.channels;
}

void readAiff(ContainerHeader& h, const InputSource& input, bool aifc) {
  bool haveComm = false;
  uint32_t compression = 0;
  uint64_t numFrames = 0;
  std::optional<uint64_t> dataStart;
  uint64_t audioBytes = 0;
  uint64_t at = 12;
  for (int chunk = 0; chunk < kMaxChunks && !(haveComm && dataStart); ++chunk) {
    unsigned char header[8];
    if (!readExactly(input, at, header, sizeof header)) break;
    const uint64_t size = bigEndian(header + 4, 4);
    if (std::memcmp(header, "COMM", 4) == 0 && !haveComm) {
      unsigned char comm[22] = {};
      if (size < 18 || !readExactly(input, at + 8, comm, std::min<uint64_t>(size, sizeof comm))) {
        return;
      }
      haveComm = true;
      h.channels = static_cast<uint32_t>(bigEndian(comm, 2));
      numFrames = bigEndian(comm + 2, 4);
      h.sampleSizeBits = static_cast<uint32_t>(bigEndian(comm + 6, 2));
      unsigned char extended[10];
      std::memcpy(extended, comm + 8, sizeof extended);
      h.rate = extendedToDouble(extended);
      if (aifc && size >= 22) compression = static_cast<uint32_t>(bigEndian(comm + 18, 4));
      h.float32Compression =
          aifc && (compression == fourCC("fl32") || compression == fourCC("FL32"));
    } else if (std::memcmp(header, "SSND", 4) == 0 && !dataStart) {
      unsigned char ssnd[8];
      if (!readExactly(input, at + 8, ssnd, sizeof ssnd)) {
        dataStart = input.size();
        break;
      }
      const uint64_t offset = bigEndian(ssnd, 4);
      dataStart = at + 16 + offset;
      audioBytes = size >= 8 + offset ? size - 8 - offset : 0;
    }
    // Chunks are padded to an even length.
    at += 8 + size + (size & 1);
  }
  if (!haveComm) return;
  if (!dataStart) {
    dataStart = input.size();
    audioBytes = 0;
  }
  countFrames(h, input, *dataStart, audioBytes, aiffBytesPerFrame(h, aifc, compression),
              numFrames);
}

}  // namespace

ContainerHeader readContainerHeader(const InputSource& input) {
  ContainerHeader h;
  unsigned char head[12];
  if (!readExactly(input, 0, head, sizeof head)) return h;
  if (std::memcmp(head, "caff", 4) == 0 && std::memcmp(head + 8, "desc", 4) == 0) {
    h.kind = ContainerKind::Caf;
    readCaf(h, input);
  } else if (std::memcmp(head, "FORM", 4) == 0 &&
             (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
    h.kind = ContainerKind::Aiff;
    readAiff(h, input, std::memcmp(head + 8, "AIFC", 4) == 0);
  }
  return h;
}

}  // namespace qelp
