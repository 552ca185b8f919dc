// SPDX-License-Identifier: MIT
#pragma once
// Export: the sound written as WAV, FLAC, AIFF, AIFF-C, CAF, Ogg Vorbis,
// Opus, MP3 or raw floats, at its own rate or converted by libsoxr, through
// the same atomic replacement and special-file rules as Save
// (files/replace_file.h). Integer encodings get TPDF dither unless it is
// turned off; float encodings keep samples beyond ±1.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/op_result.h"
#include "core/work_control.h"

namespace qelp {

enum class ExportType { Caf, Aifc, Aiff, Wav, Flac, Ogg, Opus, Mp3, Raw };
enum class SampleEncoding { Signed, Float };

struct ExportFormat {
  ExportType type = ExportType::Wav;
  int bits = 16;  // 16, 24 or 32; lossy types ignore it
  SampleEncoding encoding = SampleEncoding::Signed;
  // Lossy types: 0 (smallest) to 1 (best), libsndfile's compression level
  // turned round; negative: the library's default.
  double quality = -1.0;
};

// The type an extension names: caf, aif, aifc, aiff, wav, flac, ogg, opus,
// mp3, raw (any case). nullopt for any other.
std::optional<ExportType> exportTypeForExtension(std::string_view extension);
// The type a `-t` word names; nullopt for others.
std::optional<ExportType> exportTypeForName(std::string_view name);
// The usual format for a type: CAF and AIFF-C 32-bit float, WAV/AIFF/FLAC
// 16-bit (24 when asked), raw 32-bit float.
ExportFormat defaultFormat(ExportType type);
// Why libsndfile cannot write this combination (FLAC float, 32-bit FLAC,
// Opus at 44100 Hz...); nullopt when it can.
std::optional<std::string> formatProblem(const ExportFormat& format, double rate);
// Lossy or integer: where samples beyond ±1 are lost.
bool clipsBeyondFullScale(const ExportFormat& format);
// Ogg Vorbis, Opus, MP3.
bool isLossy(ExportType type);
// "WAV", "AIFF-C", "Ogg Vorbis"...: the type in a message.
const char* exportTypeName(ExportType type);
// The rate the file is written at: targetRate when it is above 0, else the
// sound's own rate, except that Opus at a rate it cannot take (44100 Hz) is
// converted to 48000 Hz. formatProblem(format, exportRate(...)) says whether
// the export can run.
double exportRate(const ExportFormat& format, double rate, double targetRate);

struct ExportRequest {
  std::string path;                 // "-": standard output
  std::span<const float> samples;   // host order, not changed
  double rate = 0.0;                // of the samples
  double targetRate = 0.0;          // 0: the samples' own rate
  ExportFormat format;
  bool dither = true;               // integer encodings only
  uint64_t ditherSeed = 0x9E3779B97F4A7C15ull;  // the same file for the same input
  WorkControl control;
};

// Any thread, on samples that stay unchanged until it returns. A failure
// leaves an existing file as it was and says why in words a user reads ("No
// space left on device: song.flac is kept as it was"; "Export cancelled"
// when request.control's token was set). It writes in blocks of 65536
// samples (converted, dithered, encoded), so it holds no copy of the sound.
// As with Save, one libsndfile open at a time: a failed open keeps its error
// in one global.
OpResult exportSoundFile(const ExportRequest& request);

// Samples beyond ±1 and the peak, for the clip question before an export.
struct ClipCount {
  int64_t clipped = 0;   // |x| > 1
  float peak = 0.0f;     // largest |x|
};
ClipCount countClipped(std::span<const float> samples);
// The question's text: "312 samples clip (peak +1.2 dBFS)" ("1 sample clips").
std::string clipWarning(const ClipCount& count);

}  // namespace qelp
