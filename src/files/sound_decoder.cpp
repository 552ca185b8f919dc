// SPDX-License-Identifier: MIT
#include "files/sound_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/rate_rules.h"
#include "files/audio_file_reader.h"

namespace qelp {
namespace {

// More channels than any speaker layout or ambisonic order people record:
// a header that claims hundreds is damaged, or no sound to mix.
constexpr int kMostChannels = 64;

// The rates Import takes: below 1000 Hz or above 1 MHz a file holds no
// sound a listener hears, whatever its header claims; the conversion of such
// a file (48000 times longer, or 200 times shorter) is not a useful result.
constexpr double kLowestImportRate = 1000.0;
constexpr double kHighestImportRate = 1000000.0;

// Bytes looked at to tell the container.
constexpr size_t kHeadBytes = 4096;

// The refusals a header (CAF, AIFF, WAV) justifies before decoding.
std::optional<std::string> headerProblem(const ContainerHeader& h) {
  if (h.malformed) return h.malformed;
  if (h.declaredFrames && h.heldFrames) {
    if (*h.heldFrames < *h.declaredFrames) {
      return truncatedText(*h.declaredFrames, *h.heldFrames, static_cast<int>(h.channels),
                           "holds");
    }
    if (*h.declaredFrames == 0) return std::string("holds no samples");
  }
  return std::nullopt;
}

std::optional<std::string> fileRateProblem(double rate) {
  if (const auto problem = rateProblem(rate)) {
    return "the sample rate " + formatRate(rate) + " " + *problem;
  }
  if (rate < kLowestImportRate || rate > kHighestImportRate) {
    return "the sample rate " + formatRate(rate) + " Hz is outside the " +
           formatRate(kLowestImportRate) + " to " + formatRate(kHighestImportRate) +
           " Hz that Import reads";
  }
  return std::nullopt;
}

// An MP3 whose first frame carries a frame count: a Xing or Info header
// (LAME, ffmpeg on a file it can seek) or a VBRI one, after any ID3v2 tags.
bool mp3HasFrameCount(const InputSource& input) {
  uint64_t at = 0;
  unsigned char tag[10];
  while (input.readAt(at, tag, sizeof tag) == sizeof tag && std::memcmp(tag, "ID3", 3) == 0) {
    const uint64_t size = (uint64_t{tag[6]} << 21) | (uint64_t{tag[7]} << 14) |
                          (uint64_t{tag[8]} << 7) | uint64_t{tag[9]};
    at += 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
  }
  std::vector<uint8_t> head(4096);
  head.resize(input.readAt(at, head.data(), head.size()));
  for (size_t i = 0; i + 1 < head.size(); ++i) {
    if (head[i] != 0xFF || (head[i + 1] & 0xE0) != 0xE0) continue;
    // The tag sits after the side information: within the first 64 bytes.
    const auto end = head.begin() + static_cast<std::ptrdiff_t>(std::min(head.size(), i + 64));
    for (const char* name : {"Xing", "Info", "VBRI"}) {
      if (std::search(head.begin() + static_cast<std::ptrdiff_t>(i), end, name, name + 4) != end) {
        return true;
      }
    }
    return false;
  }
  return false;
}

}  // namespace

std::string truncatedText(uint64_t promised, uint64_t held, int channels, const char* verb) {
  const char* unit = channels == 1 ? " samples" : " frames";
  return "truncated: the header promises " + std::to_string(promised) + unit + ", the file " +
         verb + " " + std::to_string(held);
}

std::string soundTypeName(int format, std::optional<SniffedContainer> container) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
      return "WAV";
    case SF_FORMAT_W64:
      return "W64";
    case SF_FORMAT_RF64:
      return "RF64";
    case SF_FORMAT_AIFF:
      return container == SniffedContainer::Aifc ? "AIFF-C" : "AIFF";
    case SF_FORMAT_CAF:
      return "CAF";
    case SF_FORMAT_FLAC:
      return "FLAC";
    case SF_FORMAT_OGG:
      return "Ogg";
    case SF_FORMAT_MPEG:
      return "MP3";
    default:
      break;
  }
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.name != nullptr) {
    return info.name;
  }
  return "audio";
}

std::string soundEncodingName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return "8-bit";
    case SF_FORMAT_PCM_16:
      return "16-bit";
    case SF_FORMAT_PCM_24:
      return "24-bit";
    case SF_FORMAT_PCM_32:
      return "32-bit";
    case SF_FORMAT_FLOAT:
      return "32-bit float";
    case SF_FORMAT_DOUBLE:
      return "64-bit float";
    case SF_FORMAT_ULAW:
      return "µ-law";
    case SF_FORMAT_ALAW:
      return "A-law";
    case SF_FORMAT_VORBIS:
      return "Vorbis";
    case SF_FORMAT_OPUS:
      return "Opus";
    case SF_FORMAT_MPEG_LAYER_I:
      return "MPEG layer I";
    case SF_FORMAT_MPEG_LAYER_II:
      return "MPEG layer II";
    case SF_FORMAT_MPEG_LAYER_III:
      return "MPEG layer III";
    default:
      break;
  }
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 &&
      info.name != nullptr) {
    return info.name;
  }
  return "unknown encoding";
}

// "24-bit FLAC", "Ogg Vorbis", "MP3".
std::string soundDescription(int format, std::optional<SniffedContainer> container) {
  const std::string type = soundTypeName(format, container);
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return type;
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) return type + " " + soundEncodingName(format);
  return soundEncodingName(format) + " " + type;
}

OpenedDecoder openDecoder(const InputSource& input) {
  OpenedDecoder d;
  std::vector<uint8_t> head(kHeadBytes);
  head.resize(input.readAt(0, head.data(), head.size()));
  d.container = sniffContainer(head);
  if (!d.container) {
    d.reason = "not an audio file that Import decodes";
    return d;
  }
  d.header = readContainerHeader(input);
  if (auto problem = headerProblem(d.header)) {
    d.reason = std::move(*problem);
    return d;
  }
  // A rate libsndfile would refuse with a word of its own, or round.
  if (d.header.rate) {
    if (auto problem = fileRateProblem(*d.header.rate)) {
      d.reason = std::move(*problem);
      return d;
    }
  }
  auto file = std::make_unique<SndFileInput>(input, d.header.openEndedData);
  if (!file->ok()) {
    d.reason = std::string("not a sound file libsndfile can read: ") + sf_strerror(nullptr);
    return d;
  }
  const SF_INFO& info = file->info();
  d.rate = d.header.rate.value_or(static_cast<double>(info.samplerate));
  if (info.channels > kMostChannels) {
    d.reason = "the file has " + std::to_string(info.channels) +
               " channels: Import reads at most " + std::to_string(kMostChannels);
    return d;
  }
  if (info.channels < 1) {
    d.reason = "the file has no channels";
    return d;
  }
  if (auto problem = fileRateProblem(d.rate)) {
    d.reason = std::move(*problem);
    return d;
  }
  if (info.frames == SF_COUNT_MAX) d.exactLength = false;
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) d.exactLength = mp3HasFrameCount(input);
  d.file = std::move(file);
  return d;
}

}  // namespace qelp
