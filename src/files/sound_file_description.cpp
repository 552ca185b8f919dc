// SPDX-License-Identifier: MIT
#include "files/sound_file_description.h"

#include <algorithm>
#include <bit>

#include "files/sndfile_input.h"

namespace qelp {
namespace {

// Translates what libsndfile reports about an open file into a Core Audio stream description with
// a source bit depth and a packet count. The subtype is looked up first, giving the format ID,
// flags and bit widths; linear PCM then gets its byte order and frame sizes as well. The path
// overload opens the input, reads its container header and passes both on to the other one.
struct Encoding {
  uint32_t formatID = 0;
  uint32_t flags = 0;
  uint32_t bits = 0;       // per channel, linear PCM only
  int32_t sourceBits = 0;  // negative for floating point
};

Encoding encodingOf(int subtype) {
  constexpr uint32_t kSigned = kAudioFormatFlagIsSignedInteger;
  constexpr uint32_t kFloat = kAudioFormatFlagIsFloat;
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
      return {kAudioFormatLinearPCM, kSigned, 8, 8};
    case SF_FORMAT_PCM_U8:
      return {kAudioFormatLinearPCM, 0, 8, 8};
    case SF_FORMAT_PCM_16:
      return {kAudioFormatLinearPCM, kSigned, 16, 16};
    case SF_FORMAT_PCM_24:
      return {kAudioFormatLinearPCM, kSigned, 24, 24};
    case SF_FORMAT_PCM_32:
      return {kAudioFormatLinearPCM, kSigned, 32, 32};
    case SF_FORMAT_FLOAT:
      return {kAudioFormatLinearPCM, kFloat, 32, -32};
    case SF_FORMAT_DOUBLE:
      return {kAudioFormatLinearPCM, kFloat, 64, -64};
    case SF_FORMAT_ULAW:
      return {fourCC("ulaw"), 0, 0, 8};
    case SF_FORMAT_ALAW:
      return {fourCC("alaw"), 0, 0, 8};
    case SF_FORMAT_IMA_ADPCM:
      return {fourCC("ima4"), 0, 0, 0};
    case SF_FORMAT_ALAC_16:
      return {fourCC("alac"), 0, 0, 16};
    case SF_FORMAT_ALAC_20:
      return {fourCC("alac"), 0, 0, 20};
    case SF_FORMAT_ALAC_24:
      return {fourCC("alac"), 0, 0, 24};
    case SF_FORMAT_ALAC_32:
      return {fourCC("alac"), 0, 0, 32};
    default:
      // An unlisted subtype gets format ID 0, so it is not treated as linear PCM.
      return {};
  }
}

// libsndfile knows whether the stored bytes differ from the host's order; on
// a little-endian host that means they are big-endian, and the other way
// round.
bool storedBigEndian(SNDFILE* file) {
  const bool swapped = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
  // On a little-endian host, swapped gives false != true, so big-endian; on a big-endian host,
  // swapped gives true != true, so little-endian.
  return (std::endian::native == std::endian::big) != swapped;
}

}  // namespace

SoundFileDescription describeSoundFile(SNDFILE* file, const SF_INFO& info,
                                       const ContainerHeader& header, uint64_t fileBytes) {
  const Encoding encoding = encodingOf(info.format & SF_FORMAT_SUBMASK);
  const bool linear = encoding.formatID == kAudioFormatLinearPCM;
  const auto channels = static_cast<uint32_t>(std::max(info.channels, 0));

  SoundFileDescription d;
  AudioStreamBasicDescription& f = d.format;
  // SF_INFO holds the rate as an int, so the header's value is preferred: it can keep a fraction.
  f.mSampleRate = header.rate.value_or(static_cast<double>(info.samplerate));
  f.mFormatID = encoding.formatID;
  f.mFormatFlags = encoding.flags;
  if (linear) {
    f.mFormatFlags |= kAudioFormatFlagIsPacked;
    if (storedBigEndian(file)) f.mFormatFlags |= kAudioFormatFlagIsBigEndian;
    f.mBitsPerChannel = encoding.bits;
    // 24-bit stereo gives 24 / 8 * 2 = 6 bytes per frame. One PCM packet is one frame, hence the
    // equal packet size.
    f.mBytesPerFrame = encoding.bits / 8 * channels;
    f.mBytesPerPacket = f.mBytesPerFrame;
    f.mFramesPerPacket = 1;
  }
  f.mChannelsPerFrame = channels;
  d.sourceBitDepth = encoding.sourceBits;

  d.packetCount = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  // A damaged header can promise more frames than the file has bytes for;
  // never size a buffer beyond what the file could hold.
  if (f.mBytesPerFrame > 0) {
    // `fileBytes` counts the header too, so this is an upper bound and not the exact length: at 6
    // bytes per frame, a 6000-byte file is held to 1000 packets.
    d.packetCount = std::min(d.packetCount, fileBytes / f.mBytesPerFrame);
  }
  return d;
}

std::optional<SoundFileDescription> describeSoundFile(const std::string& path) {
  const InputOpen opened = openInput(path);
  if (!opened.input) return std::nullopt;
  // Declared after `opened`, so it is destroyed first: its callbacks read from the input until the
  // file is closed.
  const SndFileInput file(*opened.input);
  if (!file.ok()) return std::nullopt;
  return describeSoundFile(file.get(), file.info(), readContainerHeader(*opened.input),
                           opened.input->size());
}

}  // namespace qelp
