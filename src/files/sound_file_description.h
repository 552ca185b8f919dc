// SPDX-License-Identifier: MIT
#pragma once
// The four answers the audio file reader relies on, derived from what
// libsndfile reports about a file: its stream description, its source bit
// depth (negative for floating-point samples), its packet count and, through
// the open handle, its samples.

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/audio_format.h"
#include "files/container_header.h"

namespace qelp {

// In mFormatFlags for integer samples with a sign.
inline constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;

struct SoundFileDescription {
  AudioStreamBasicDescription format;
  int32_t sourceBitDepth = 0;  // -32 for 32-bit float, 16 for 16-bit integers, ...
  uint64_t packetCount = 0;    // one packet is one frame for linear PCM
};

// For a file libsndfile has opened, `fileBytes` long. The rate is the value
// the container stores (CAF and AIFF, from `header`), or libsndfile's whole
// number otherwise.
SoundFileDescription describeSoundFile(SNDFILE* file, const SF_INFO& info,
                                       const ContainerHeader& header, uint64_t fileBytes);

// Opens `path` (once) only to describe it; nullopt when libsndfile cannot
// read it.
std::optional<SoundFileDescription> describeSoundFile(const std::string& path);

}  // namespace qelp
