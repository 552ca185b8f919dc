// SPDX-License-Identifier: MIT
// What each export type is and takes: the names that choose it, its usual
// encoding, the combinations libsndfile cannot write, and the clip question.

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "files/export_file.h"

namespace qelp {
namespace {

// Settles what an export will write, and refuses what cannot be written, from the settings alone.
// A word picks a type through one table, defaultFormat gives that type its sample format,
// exportRate chooses the rate, and formatProblem judges format and rate together. The rate has to
// be chosen first, since exportRate can replace one that formatProblem would refuse. No state is
// kept between calls.
struct TypeName {
  const char* word;
  ExportType type;
};

// "aif" is the seed's AIFF-C float file, as Save writes it; "aiff" is plain
// AIFF, whose float form libsndfile can only write as AIFF-C.
constexpr std::array<TypeName, 10> kTypeNames{{
    {"caf", ExportType::Caf},
    {"aif", ExportType::Aifc},
    {"aifc", ExportType::Aifc},
    {"aiff", ExportType::Aiff},
    {"wav", ExportType::Wav},
    {"flac", ExportType::Flac},
    {"ogg", ExportType::Ogg},
    {"opus", ExportType::Opus},
    {"mp3", ExportType::Mp3},
    {"raw", ExportType::Raw},
}};

// Only `a` is lower-cased, so the words in `b` must be lower-case already: "WAV" matches "wav",
// but a table entry "Wav" would match nothing.
bool sameWord(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  // Both must end together, or "aif" would match "aiff" and choose the wrong type.
  return i == a.size() && b[i] == '\0';
}

std::optional<ExportType> typeForWord(std::string_view word) {
  for (const TypeName& n : kTypeNames) {
    if (sameWord(word, n.word)) return n.type;
  }
  return std::nullopt;
}

// Ten significant digits show every whole rate formatProblem accepts in full, where plain %g would
// turn 2147483647 into 2.14748e+09.
std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

constexpr std::array<double, 5> kOpusRates{8000.0, 12000.0, 16000.0, 24000.0, 48000.0};
// The rates LAME encodes (MPEG-1, 2 and 2.5 layer III).
constexpr std::array<double, 9> kMp3Rates{8000.0,  11025.0, 12000.0, 16000.0, 22050.0,
                                          24000.0, 32000.0, 44100.0, 48000.0};

template <size_t N>
bool oneOf(const std::array<double, N>& rates, double rate) {
  for (const double r : rates) {
    // Exact comparison is enough: the listed rates are whole numbers, which a double holds
    // exactly.
    if (r == rate) return true;
  }
  return false;
}

}  // namespace

std::optional<ExportType> exportTypeForExtension(std::string_view extension) {
  return typeForWord(extension);
}

std::optional<ExportType> exportTypeForName(std::string_view name) {
  return typeForWord(name);
}

const char* exportTypeName(ExportType type) {
  switch (type) {
    case ExportType::Caf: return "CAF";
    case ExportType::Aifc: return "AIFF-C";
    case ExportType::Aiff: return "AIFF";
    case ExportType::Wav: return "WAV";
    case ExportType::Flac: return "FLAC";
    case ExportType::Ogg: return "Ogg Vorbis";
    case ExportType::Opus: return "Opus";
    case ExportType::Mp3: return "MP3";
    case ExportType::Raw: return "raw";
  }
  return "";
}

bool isLossy(ExportType type) {
  return type == ExportType::Ogg || type == ExportType::Opus || type == ExportType::Mp3;
}

ExportFormat defaultFormat(ExportType type) {
  ExportFormat format;
  format.type = type;
  // Types not named here keep the 16-bit signed defaults of ExportFormat.
  if (type == ExportType::Caf || type == ExportType::Aifc || type == ExportType::Raw) {
    format.bits = 32;
    format.encoding = SampleEncoding::Float;
  }
  return format;
}

std::optional<std::string> formatProblem(const ExportFormat& format, double rate) {
  const std::string name = exportTypeName(format.type);
  // exportSoundFile casts the rate to int for libsndfile, so a fraction such as 22050.5 or a value
  // beyond int is refused here.
  if (!std::isfinite(rate) || rate < 1.0 || rate > 2147483647.0 || rate != std::trunc(rate)) {
    return name + " is written at a whole number of Hz from 1 to 2147483647, not " +
           rateText(rate);
  }
  if (format.type == ExportType::Opus && !oneOf(kOpusRates, rate)) {
    return "Opus is written at 8000, 12000, 16000, 24000 or 48000 Hz, not " + rateText(rate);
  }
  if (format.type == ExportType::Mp3 && !oneOf(kMp3Rates, rate)) {
    return "MP3 is written at 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or "
           "48000 Hz, not " + rateText(rate);
  }
  // Bits and encoding mean nothing to a lossy type, so the checks below must not see them.
  if (isLossy(format.type)) return std::nullopt;
  const bool isFloat = format.encoding == SampleEncoding::Float;
  // Float and 32 bits go together or not at all: 24-bit floats and 32-bit integers both stop here.
  if (isFloat != (format.bits == 32)) {
    return isFloat ? name + " floats have 32 bits, not " + std::to_string(format.bits)
                   : name + " integers have 16 or 24 bits, not " + std::to_string(format.bits);
  }
  // Floats are known to have 32 bits by now, so this catches integers of other sizes, such as 8.
  if (format.bits != 16 && format.bits != 24 && format.bits != 32) {
    return name + " samples have 16, 24 or 32 bits, not " + std::to_string(format.bits);
  }
  switch (format.type) {
    case ExportType::Flac:
      if (isFloat) return std::string("FLAC holds 16 or 24-bit integers, not floats");
      break;
    case ExportType::Aifc:
      if (!isFloat) {
        return std::string("AIFF-C is written with 32-bit floats; integers go in AIFF (.aiff)");
      }
      break;
    case ExportType::Raw:
      if (!isFloat) return std::string("raw output is 32-bit floats");
      break;
    default:
      break;
  }
  return std::nullopt;
}

double exportRate(const ExportFormat& format, double rate, double targetRate) {
  const double wanted = targetRate > 0.0 ? targetRate : rate;
  // Only a rate the caller left open is changed. Opus from 44100 Hz with target 0 gives 48000,
  // while an explicit target of 44100 is returned as it is, for formatProblem to refuse.
  if (targetRate <= 0.0 && format.type == ExportType::Opus && !oneOf(kOpusRates, wanted)) {
    return 48000.0;
  }
  return wanted;
}

bool clipsBeyondFullScale(const ExportFormat& format) {
  return isLossy(format.type) || format.encoding == SampleEncoding::Signed;
}

}  // namespace qelp
