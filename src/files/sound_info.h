// SPDX-License-Identifier: MIT
#pragma once
// What qelp-batch's --info and info step print, as soxi and a level scan
// would together: type, encoding, rate, channels, frames, duration, peak and
// RMS in dBFS, and the samples beyond ±1.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qelp {

struct SoundInfo {
  std::string type;      // "WAV", "FLAC", "raw", ...
  std::string encoding;  // "16-bit", "32-bit float", ...
  double rate = 0.0;
  int channels = 0;
  int64_t frames = 0;
  float peak = 0.0f;        // largest |x| over every sample of every channel
  double meanSquare = 0.0;  // over every sample
  int64_t beyondFullScale = 0;  // |x| > 1
  int64_t nonFinite = 0;        // NaN and infinities, left out of the rest
};

struct SoundInfoRead {
  std::optional<SoundInfo> info;
  std::string reason;  // why the file could not be inspected
};

// A file as stored, all its channels, decoded by content as Import decodes it
// (raw floats when `raw` is set or no container claims the bytes; `swap`
// reverses their bytes, `rawRate` is their rate). Reads in bounded blocks.
SoundInfoRead inspectSoundFile(const std::string& path, bool raw, bool swap, double rawRate);

// Mono samples in memory at `rate`.
SoundInfo inspectSamples(std::span<const float> samples, double rate, std::string type);

// The lines printed, each "Label          : value", the first naming `what`.
std::string formatSoundInfo(const SoundInfo& info, const std::string& whatLabel,
                            const std::string& what);

// "-6.02 dBFS", "-inf dBFS", "+1.20 dBFS".
std::string formatDbfs(double amplitude);

}  // namespace qelp
