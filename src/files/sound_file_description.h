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

namespace qelp {

// In mFormatFlags for integer samples with a sign.
inline constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;

struct SoundFileDescription {
  AudioStreamBasicDescription format;
  int32_t sourceBitDepth = 0;  // -32 for 32-bit float, 16 for 16-bit integers, ...
  uint64_t packetCount = 0;    // one packet is one frame for linear PCM
};

// For a file libsndfile has opened from `path`. The rate is the value the
// container stores (CAF and AIFF), or libsndfile's whole number otherwise.
SoundFileDescription describeSoundFile(SNDFILE* file, const SF_INFO& info, const std::string& path);

// Opens `path` only to describe it; nullopt when libsndfile cannot open it.
std::optional<SoundFileDescription> describeSoundFile(const std::string& path);

}  // namespace qelp
