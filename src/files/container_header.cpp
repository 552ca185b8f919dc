// SPDX-License-Identifier: MIT
#include "files/container_header.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/audio_format.h"
#include "files/container_rate.h"

namespace qelp {
namespace {

// Chunks a malformed file may chain before the search gives up.
constexpr int kMaxChunks = 4096;

// Callers ask for at most 8 bytes, the width of the result. Bytes 00 00 01 02 give 258 whatever
// the host's byte order.
uint64_t bigEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// A short read counts as failure, so a field cut off by the end of the input is never decoded from
// a partly filled buffer.
bool readExactly(const InputSource& input, uint64_t offset, void* into, size_t bytes) {
  return input.readAt(offset, into, bytes) == bytes;
}

uint64_t littleEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Declared and held frames of `audioBytes` stored from `dataStart` on.
void countFrames(ContainerHeader& h, const InputSource& input, uint64_t dataStart,
                 std::optional<uint64_t> audioBytes, uint64_t bytesPerFrame,
                 std::optional<uint64_t> declaredFrames) {
  // A frame size of 0 marks an encoding without fixed frames. Returning here avoids the division
  // and leaves both counts empty, which means unknown rather than zero.
  if (bytesPerFrame == 0) return;
  const uint64_t available = input.size() > dataStart ? input.size() - dataStart : 0;
  // The held bytes are capped by what the input has, while the declared count below uses the
  // uncapped size. With 4-byte frames, a chunk of 4000 bytes of which 2002 are present gives 1000
  // declared, 500 held and 2 stray bytes.
  const uint64_t present = audioBytes ? std::min(*audioBytes, available) : available;
  h.heldFrames = present / bytesPerFrame;
  h.strayBytes = present % bytesPerFrame;
  if (declaredFrames) {
    h.declaredFrames = declaredFrames;
  } else if (audioBytes) {
    h.declaredFrames = *audioBytes / bytesPerFrame;
  } else {
    // With no size and no frame count the header makes no promise that could be broken, so
    // declared equals held.
    h.declaredFrames = h.heldFrames;
  }
}

// Printable ASCII including the space, since names such as "fmt " are padded with one.
bool isChunkName(const unsigned char* id) {
  return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// Built by appending: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
// "'" + std::string(...).
std::string chunkName(const unsigned char* id) {
  if (!isChunkName(id)) return "unnamed";
  std::string name(1, '\'');
  name.append(reinterpret_cast<const char*>(id), 4);
  name.push_back('\'');
  return name;
}

// CAF: 'desc' comes first; the samples are in 'data', after a 4-byte edit
// count. A data size of -1 means "to the end of the file". Every chunk before
// the data must have a name and a size the file holds: a damaged size would
// otherwise skip the data and make the file look empty.
void readCaf(ContainerHeader& h, const InputSource& input) {
  unsigned char desc[32];
  // Offset 20 is the 8-byte file header plus the 12-byte header of 'desc'; its size field lies at
  // 12. A file too short for the description returns with rate and counts unset.
  if (!readExactly(input, 20, desc, sizeof desc)) return;
  unsigned char descSize[8];
  if (readExactly(input, 12, descSize, sizeof descSize) && bigEndian(descSize, 8) != 32) {
    h.malformed = "malformed chunk: the 'desc' chunk's size is " +
                  std::to_string(static_cast<int64_t>(bigEndian(descSize, 8))) +
                  " bytes, not 32";
    return;
  }
  // The bits are put together as an integer first and then copied into the double, so the stored
  // big-endian float comes out right on any host.
  const uint64_t rateBits = bigEndian(desc, 8);
  double rate;
  std::memcpy(&rate, &rateBits, sizeof rate);
  h.rate = rate;
  const auto formatID = static_cast<uint32_t>(bigEndian(desc + 8, 4));
  const uint64_t bytesPerPacket = bigEndian(desc + 16, 4);
  const uint64_t framesPerPacket = bigEndian(desc + 20, 4);
  h.channels = static_cast<uint32_t>(bigEndian(desc + 24, 4));
  // With one frame per packet the packet size is also the frame size. Other encodings keep their
  // frame counts unknown.
  const bool fixedFrames =
      formatID == kAudioFormatLinearPCM && framesPerPacket == 1 && bytesPerPacket > 0;

  // The walk starts at 'desc' itself, so that chunk passes through the same checks; its 32 bytes
  // put the next header at 52.
  uint64_t at = 8;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    unsigned char header[12];
    if (!readExactly(input, at, header, sizeof header)) break;
    const uint64_t size = bigEndian(header + 4, 8);
    if (std::memcmp(header, "data", 4) == 0) {
      const uint64_t start = at + 12 + 4;
      const bool toTheEnd = size == ~uint64_t{0};
      // The recorded size starts right after the chunk header, so it includes the 4-byte edit
      // count, as a real size field would. It is set before the test for fixed frames, so
      // compressed data gets it too.
      if (toTheEnd) {
        const uint64_t sizeAfter = input.size() > at + 12 ? input.size() - (at + 12) : 0;
        h.openEndedData = ContainerHeader::SizeField{at + 4, sizeAfter};
      }
      if (!fixedFrames) return;
      std::optional<uint64_t> audio;
      // The chunk size includes the edit count: 4004 bytes mean 4000 bytes of samples. A size
      // below 4 counts as no samples instead of wrapping around.
      if (!toTheEnd) audio = size >= 4 ? size - 4 : 0;
      countFrames(h, input, start, audio, bytesPerPacket, std::nullopt);
      return;
    }
    // Taking the smaller value first keeps the subtraction from wrapping. As a size above `left`
    // is refused, `at` can't overflow or move past the end of the input.
    const uint64_t left = input.size() - std::min(input.size(), at + 12);
    if (!isChunkName(header) || size > left) {
      h.malformed = "malformed chunk: the " + chunkName(header) + " chunk at byte " +
                    std::to_string(at) +
                    (isChunkName(header) ? " runs past the end of the file" : " has no name");
      return;
    }
    at += 12 + size;
  }
  // No data chunk: the header promises nothing, and nothing is there.
  if (fixedFrames) countFrames(h, input, input.size(), uint64_t{0}, bytesPerPacket, std::nullopt);
}

// WAV (RIFF little-endian, RIFX big-endian, RF64/BW64 with the sizes in
// 'ds64'): the rate and, for sample encodings with a fixed frame size, the
// frames the data chunk promises and holds. A data size of 0xFFFFFFFF
// outside RF64 is a stream's "to the end".
void readWav(ContainerHeader& h, const InputSource& input, bool bigEndianFile, bool rf64) {
  const auto number = [bigEndianFile](const unsigned char* p, int bytes) {
    return bigEndianFile ? bigEndian(p, bytes) : littleEndian(p, bytes);
  };
  bool haveFormat = false;
  uint64_t blockAlign = 0;
  bool fixedFrames = false;
  std::optional<uint64_t> ds64Data;
  uint64_t at = 12;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    unsigned char header[8];
    if (!readExactly(input, at, header, sizeof header)) break;
    const uint64_t size = number(header + 4, 4);
    if (std::memcmp(header, "ds64", 4) == 0 && rf64) {
      // The 64-bit data size is the second field of 'ds64', after the 8-byte RIFF size. It is kept
      // until the data chunk is reached.
      unsigned char ds64[16];
      if (readExactly(input, at + 8, ds64, sizeof ds64)) ds64Data = littleEndian(ds64 + 8, 8);
    } else if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
      // Zeroed because a plain 16-byte format chunk fills only the front. The sub-format tag at
      // offset 24 is used only when the chunk is long enough to hold it.
      unsigned char fmt[26] = {};
      if (size < 16 || !readExactly(input, at + 8, fmt, std::min<uint64_t>(size, sizeof fmt))) {
        return;
      }
      haveFormat = true;
      uint64_t tag = number(fmt, 2);
      h.channels = static_cast<uint32_t>(number(fmt + 2, 2));
      h.rate = static_cast<double>(number(fmt + 4, 4));
      blockAlign = number(fmt + 12, 2);
      if (tag == 0xFFFE && size >= 26) tag = number(fmt + 24, 2);  // the sub-format's tag
      // PCM, IEEE float, A-law, µ-law: one frame is blockAlign bytes.
      fixedFrames = tag == 1 || tag == 3 || tag == 6 || tag == 7;
    } else if (std::memcmp(header, "data", 4) == 0) {
      // The frame size comes from the format chunk, so data found before it leaves the counts
      // unknown.
      if (!haveFormat || !fixedFrames) return;
      std::optional<uint64_t> audio = size;
      // In RF64 the 32-bit field is only a marker and the size from 'ds64' replaces it. Without a
      // 'ds64' size the data runs to the end of the input.
      if (size == 0xFFFFFFFF) audio = rf64 ? ds64Data : std::nullopt;
      countFrames(h, input, at + 8, audio, blockAlign, std::nullopt);
      return;
    }
    // Odd chunks are followed by a pad byte that their size leaves out: size 5 advances by 14, 8
    // of them for the header.
    at += 8 + size + (size & 1);
  }
  if (haveFormat && fixedFrames) {
    countFrames(h, input, input.size(), uint64_t{0}, blockAlign, std::nullopt);
  }
}

// Returns 0 for a compression type it doesn't know, which makes countFrames leave the counts
// unknown. The float types ignore the COMM sample size.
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
  // Sample sizes round up to whole bytes: 20 bits take 3 bytes, so a stereo frame takes 6.
  return (uint64_t{h.sampleSizeBits} + 7) / 8 * h.channels;
}

void readAiff(ContainerHeader& h, const InputSource& input, bool aifc) {
  bool haveComm = false;
  uint32_t compression = 0;
  uint64_t numFrames = 0;
  std::optional<uint64_t> dataStart;
  uint64_t audioBytes = 0;
  uint64_t at = 12;
  // COMM and SSND may come in either order, so the walk goes on until both are found and the
  // frames are counted only after it.
  for (int chunk = 0; chunk < kMaxChunks && !(haveComm && dataStart); ++chunk) {
    unsigned char header[8];
    if (!readExactly(input, at, header, sizeof header)) break;
    const uint64_t size = bigEndian(header + 4, 4);
    if (std::memcmp(header, "COMM", 4) == 0 && !haveComm) {
      // The compression type at offset 18 exists only in AIFF-C; a COMM chunk of 18 bytes leaves
      // it zero.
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
        // The chunk is cut off inside its own 8-byte preamble. Placing the data at the end of the
        // input makes the held count zero, while COMM's frame count still stands as the promise.
        dataStart = input.size();
        break;
      }
      const uint64_t offset = bigEndian(ssnd, 4);
      // The samples follow the 8-byte chunk header, the offset and block size fields, and then
      // `offset` bytes of padding. The size covers all but the chunk header, hence the subtraction
      // below.
      dataStart = at + 16 + offset;
      audioBytes = size >= 8 + offset ? size - 8 - offset : 0;
    }
    // Chunks are padded to an even length.
    at += 8 + size + (size & 1);
  }
  if (!haveComm) return;
  // A COMM chunk without SSND holds no frames, yet its declared count is kept, so a promise of
  // samples that aren't there stays visible.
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
  // Input shorter than 12 bytes can't be identified and keeps kind Other.
  if (!readExactly(input, 0, head, sizeof head)) return h;
  if (std::memcmp(head, "caff", 4) == 0 && std::memcmp(head + 8, "desc", 4) == 0) {
    h.kind = ContainerKind::Caf;
    readCaf(h, input);
  } else if (std::memcmp(head, "FORM", 4) == 0 &&
             (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
    // The kind is set before parsing, so a header that breaks off early still reports its
    // container, with the fields not reached left at their defaults.
    h.kind = ContainerKind::Aiff;
    readAiff(h, input, std::memcmp(head + 8, "AIFC", 4) == 0);
  } else if (std::memcmp(head + 8, "WAVE", 4) == 0) {
    const bool riff = std::memcmp(head, "RIFF", 4) == 0;
    const bool rifx = std::memcmp(head, "RIFX", 4) == 0;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
    if (riff || rifx || rf64) {
      h.kind = ContainerKind::Wav;
      readWav(h, input, rifx, rf64);
    }
  }
  return h;
}

}  // namespace qelp
