// SPDX-License-Identifier: MIT
#include "files/sound_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "files/import_file.h"
#include "files/input_source.h"
#include "files/raw_reader.h"
#include "files/sound_decoder.h"

namespace qelp {
namespace {

// Measures the levels of audio and formats them as text. For a file, the first bytes decide the
// path: raw floats are read straight from the input, a recognised container goes through the
// decoder. Both paths feed one Levels object block by block, while samples already in memory go
// through it in a single pass; its totals are copied into the SoundInfo last. A failure leaves
// info empty and gives a reason instead.
constexpr size_t kBlockSamples = size_t{1} << 18;

// Adds samples to the running figures.
class Levels {
 public:
  // One NaN or infinity would spoil the sum for good, so these are counted apart and skipped. For
  // 0.5, -1.5 and NaN the peak is 1.5, the sum 2.5, beyond_ 1, nonFinite_ 1 and count_ 2.
  void add(std::span<const float> samples) {
    for (const float x : samples) {
      if (!std::isfinite(x)) {
        ++nonFinite_;
        continue;
      }
      const float a = std::fabs(x);
      peak_ = std::max(peak_, a);
      sumSquares_ += static_cast<double>(x) * x;
      // Strictly greater: a sample at exactly 1 or -1 is not counted.
      if (a > 1.0f) ++beyond_;
      ++count_;
    }
  }
  void into(SoundInfo& info) const {
    info.peak = peak_;
    // With no finite sample the mean is 0 rather than 0/0.
    info.meanSquare = count_ > 0 ? sumSquares_ / static_cast<double>(count_) : 0.0;
    info.beyondFullScale = beyond_;
    info.nonFinite = nonFinite_;
  }

 private:
  float peak_ = 0.0f;
  double sumSquares_ = 0.0;
  int64_t beyond_ = 0;
  int64_t nonFinite_ = 0;
  int64_t count_ = 0;
};

SoundInfo inspectRaw(const InputSource& input, bool swap, double rate) {
  SoundInfo info;
  info.type = "raw";
  info.encoding = "32-bit float";
  info.rate = rate;
  info.channels = 1;
  // The division drops a trailing partial sample: 10 bytes give 2 frames.
  info.frames = static_cast<int64_t>(input.size() / sizeof(float));
  Levels levels;
  std::vector<float> block(kBlockSamples);
  for (uint64_t at = 0; at < static_cast<uint64_t>(info.frames);) {
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>(block.size(), static_cast<uint64_t>(info.frames) - at));
    // Bytes become whole samples, rounded down. As `at` advances by samples, a read that ends
    // inside one fetches it again: after 10 bytes the next read starts at byte 8.
    const size_t got = input.readAt(at * sizeof(float), block.data(), want * sizeof(float)) /
                       sizeof(float);
    if (got == 0) break;
    if (swap) {
      for (size_t i = 0; i < got; ++i) block[i] = CASwapFloat32BigToHost(block[i]);
    }
    levels.add(std::span<const float>(block.data(), got));
    at += got;
  }
  levels.into(info);
  return info;
}

}  // namespace

SoundInfoRead inspectSoundFile(const std::string& path, bool raw, bool swap, double rawRate) {
  SoundInfoRead result;
  InputOpen opened = openInput(path);
  if (!opened.input) {
    result.reason = opened.error;
    return result;
  }
  const InputSource& input = *opened.input;
  std::vector<uint8_t> head(4096);
  // Cut to the bytes really read, so a short file is not judged by the buffer's zero padding.
  head.resize(input.readAt(0, head.data(), head.size()));
  // `raw` wins even over a recognisable header.
  if (raw || !sniffContainer(head)) {
    if (input.size() < sizeof(float)) {
      result.reason = "shorter than one sample (4 bytes)";
      return result;
    }
    result.info = inspectRaw(input, swap, rawRate);
    return result;
  }
  const OpenedDecoder decoder = openDecoder(input);
  if (!decoder.file) {
    result.reason = decoder.reason;
    return result;
  }
  const SF_INFO& sf = decoder.file->info();
  SoundInfo info;
  info.type = soundTypeName(sf.format, decoder.container);
  info.encoding = soundEncodingName(sf.format);
  info.rate = decoder.rate;
  info.channels = sf.channels;
  const size_t width = static_cast<size_t>(sf.channels);
  // Holds whole frames only: 3 channels give 87381 frames, or 262143 samples. The minimum of one
  // frame keeps the buffer from being empty when there are more channels than kBlockSamples.
  std::vector<float> block(std::max<size_t>(kBlockSamples / width, 1) * width);
  const auto frames = static_cast<sf_count_t>(block.size() / width);
  Levels levels;
  int64_t decoded = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(decoder.file->get(), block.data(), frames);
    if (got <= 0) break;
    levels.add(std::span<const float>(block.data(), static_cast<size_t>(got) * width));
    decoded += got;
  }
  // A read returns 0 at the end of the file and also on an error, so only this query tells them
  // apart.
  if (sf_error(decoder.file->get()) != SF_ERR_NO_ERROR) {
    result.reason = std::string("cannot decode the file: ") + sf_strerror(decoder.file->get());
    return result;
  }
  // The declared length is binding only when exactLength is set; otherwise the decoded count
  // stands.
  if (decoder.exactLength && decoded < sf.frames) {
    result.reason = truncatedText(static_cast<uint64_t>(sf.frames), static_cast<uint64_t>(decoded),
                                  sf.channels, "decodes to");
    return result;
  }
  info.frames = decoded;
  levels.into(info);
  result.info = std::move(info);
  return result;
}

SoundInfo inspectSamples(std::span<const float> samples, double rate, std::string type) {
  SoundInfo info;
  info.type = std::move(type);
  info.encoding = "32-bit float";
  info.rate = rate;
  info.channels = 1;
  info.frames = static_cast<int64_t>(samples.size());
  Levels levels;
  levels.add(samples);
  levels.into(info);
  return info;
}

std::string formatDbfs(double amplitude) {
  // Written as a negation so that NaN ends here too, along with zero and negatives.
  if (!(amplitude > 0.0)) return "-inf dBFS";
  char text[64];
  const double db = 20.0 * std::log10(amplitude);
  // The plus sign starts where two decimals stop rounding to zero: 0.004 dB prints as "0.00 dBFS".
  std::snprintf(text, sizeof text, db > 0.005 ? "%+.2f dBFS" : "%.2f dBFS", db);
  return text;
}

std::string formatSoundInfo(const SoundInfo& info, const std::string& whatLabel,
                            const std::string& what) {
  const auto line = [](const char* label, const std::string& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%-15s: ", label);
    return text + value + "\n";
  };
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.10g Hz", info.rate);
  std::string text = line(whatLabel.c_str(), what);
  text += line("Type", info.type);
  text += line("Encoding", info.encoding);
  text += line("Sample Rate", rate);
  text += line("Channels", std::to_string(info.channels));
  text += line("Frames", std::to_string(info.frames));
  const double seconds = info.rate > 0.0 ? static_cast<double>(info.frames) / info.rate : 0.0;
  text += line("Duration", formatDuration(seconds));
  text += line("Peak", formatDbfs(info.peak));
  // The mean square is a power; its root is the amplitude formatDbfs expects. 0.25 becomes 0.5, or
  // -6.02 dBFS.
  text += line("RMS", formatDbfs(std::sqrt(info.meanSquare)));
  text += line("Over 0 dBFS", std::to_string(info.beyondFullScale) +
                                 (info.beyondFullScale == 1 ? " sample" : " samples"));
  if (info.nonFinite > 0) {
    text += line("Not finite", std::to_string(info.nonFinite) +
                                   (info.nonFinite == 1 ? " sample" : " samples"));
  }
  return text;
}

}  // namespace qelp
