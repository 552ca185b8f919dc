// SPDX-License-Identifier: MIT
// Small per-sample and per-format helpers shared by the readers and the writer.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/log.h"
#include "files/audio_file_writer.h"
#include "files/raw_reader.h"

namespace qelp {

// Prepares samples and the stream description for 32-bit mono float files. Infinities become 0
// here just as NaN does, and byte order is changed on a sample's bits, never its value.
float stripeNaN(float x) {
  return std::isfinite(x) ? x : 0.0f;
}

float CASwapFloat32BigToHost(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = __builtin_bswap32(bits);
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

float CASwapFloat32HostToBig(float x) {
  // Reversing four bytes undoes itself, so one swap serves both directions.
  return CASwapFloat32BigToHost(x);
}

void setFormat(AudioStreamBasicDescription& format, uint32_t& fileType,
               const std::string& extension, double rate) {
  // Any other extension, "Caf" included, leaves fileType as the caller set it, and that value then
  // decides the flags below.
  if (extension == "caf" || extension == "CAF") {
    fileType = kAudioFileCAFType;
    logf("%s\n", extension.c_str());
  }
  if (extension == "aif" || extension == "AIF") {
    fileType = kAudioFileAIFCType;
    logf("%s\n", extension.c_str());
  }
  format.mSampleRate = rate;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags =
      fileType == kAudioFileAIFCType
          ? kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsPacked
          : kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  format.mBytesPerPacket = 4;
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = 4;
  format.mChannelsPerFrame = 1;
  format.mBitsPerChannel = 32;
  format.mReserved = 0;
}

}  // namespace qelp
