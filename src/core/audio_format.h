// SPDX-License-Identifier: MIT
#pragma once
// A stream description in the layout audio files and output streams are
// described with here, and four-character codes (first character in the most
// significant byte, so 'lpcm' is 0x6C70636D).

#include <cstdint>

namespace qelp {

constexpr uint32_t fourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

constexpr uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
constexpr uint32_t kAudioFormatFlagIsFloat = 1;
constexpr uint32_t kAudioFormatFlagIsBigEndian = 2;
constexpr uint32_t kAudioFormatFlagIsPacked = 8;
constexpr uint32_t kAudioFormatFlagIsAlignedHigh = 16;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 32;

constexpr uint32_t kAudioFileCAFType = fourCC("caff");
constexpr uint32_t kAudioFileAIFCType = fourCC("AIFC");

struct AudioStreamBasicDescription {
  double mSampleRate = 0.0;
  uint32_t mFormatID = 0;
  uint32_t mFormatFlags = 0;
  uint32_t mBytesPerPacket = 0;
  uint32_t mFramesPerPacket = 0;
  uint32_t mBytesPerFrame = 0;
  uint32_t mChannelsPerFrame = 0;
  uint32_t mBitsPerChannel = 0;
  uint32_t mReserved = 0;
};

// Mono 32-bit float linear PCM at `rate`, packed and non-interleaved (flags 41):
// the output stream's description.
inline AudioStreamBasicDescription monoFloatStreamFormat(double rate) {
  AudioStreamBasicDescription d;
  d.mSampleRate = rate;
  d.mFormatID = kAudioFormatLinearPCM;
  d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                   kAudioFormatFlagIsNonInterleaved;
  d.mBytesPerPacket = 4;
  d.mFramesPerPacket = 1;
  d.mBytesPerFrame = 4;
  d.mChannelsPerFrame = 1;
  d.mBitsPerChannel = 32;
  return d;
}

}  // namespace qelp
