// SPDX-License-Identifier: MIT
#include "files/import_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/huge_pages.h"
#include "core/log.h"
#include "core/op_result.h"
#include "core/rate_rules.h"
#include "files/audio_file_reader.h"
#include "files/container_header.h"
#include "files/file_url.h"
#include "files/input_source.h"
#include "files/load_warnings.h"
#include "files/memory_bound.h"
#include "files/raw_reader.h"
#include "files/sndfile_input.h"
#include "files/sound_decoder.h"

namespace qelp {
namespace {

// Frames per read: one interleaved block of at most 64 Ki frames of
// kMostChannels channels (16 MiB) is all of the file that exists as floats.
constexpr sf_count_t kBlockFrames = sf_count_t{1} << 16;

// A decode that ran to the end leaves at most the tags behind the last frame
// unread (ID3v1: 128 bytes; a short APE tag): more was never decoded.
constexpr uint64_t kUnreadBytesOfACutEstimate = 4096;

ImportedSound refused(const ImportRequest& request, std::string reason) {
  logf("\nFILE NOT READABLE: %s\n", reason.c_str());
  ImportedSound sound;
  sound.load = FileLoad::refused("KO", std::move(reason), refusalMessage(request.path));
  return sound;
}

ImportedSound outOfMemory(uint64_t samples) {
  ImportedSound sound;
  sound.load = FileLoad::refused("KO", notEnoughMemoryFor(samples), kOutOfMemory);
  return sound;
}

ImportedSound cancelledImport() {
  ImportedSound sound;
  sound.load = FileLoad::refused("KO", "cancelled");
  sound.cancelled = true;
  return sound;
}

// The mono samples as they are made: a block with room for more, grown when
// a decoder gives more frames than its header announced.
class Output {
 public:
  bool reserve(uint64_t capacity) {
    auto block = capacity * sizeof(float) > loadMemoryBound()
                     ? std::nullopt
                     : SampleBlock::allocate(static_cast<int64_t>(capacity), kLoadSpareSamples);
    if (!block) return false;
    adviseHugePages(block->samples());
    if (used_ > 0) std::memcpy(block->data(), block_.data(), used_ * sizeof(float));
    block_ = std::move(*block);
    return true;
  }
  // Room for at least `more` samples behind the used ones.
  bool room(uint64_t more) {
    if (capacity() - used_ >= more) return true;
    return reserve(std::max(used_ + more, capacity() + capacity() / 2));
  }
  uint64_t capacity() const { return static_cast<uint64_t>(block_.size()); }
  uint64_t free() const { return capacity() - used_; }
  float* end() { return block_.data() + used_; }
  void add(uint64_t samples) { used_ += samples; }
  uint64_t used() const { return used_; }
  SampleBlock take() {
    // The zeros behind the samples stay spare: capacity beyond the samples
    // was never written.
    block_.shrinkTo(static_cast<int64_t>(used_));
    return std::move(block_);
  }

 private:
  SampleBlock block_;
  uint64_t used_ = 0;
};

struct SoxrDelete {
  void operator()(soxr_t s) const { soxr_delete(s); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDelete>;

// Feeds `count` mono samples (none: the flush at the end) through the
// converter into `out`; the error text, or empty. The output was sized for
// the whole conversion, so it grows only if libsoxr gives more than that.
std::string convert(soxr_t converter, const float* in, size_t count, double ratio, Output& out) {
  const bool flush = in == nullptr;
  for (;;) {
    if (out.free() == 0) {
      const auto more = static_cast<uint64_t>(std::ceil(static_cast<double>(count) * ratio)) + 4096;
      if (!out.room(more)) return notEnoughMemoryFor(out.used() + more);
    }
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t error =
        soxr_process(converter, in, count, flush ? nullptr : &used, out.end(), out.free(), &made);
    if (error != nullptr) return error;
    out.add(made);
    if (flush) {
      if (made == 0) return {};
      continue;
    }
    in += used;
    count -= used;
    if (count == 0) return {};
  }
}

std::string displayName(const std::string& path) {
  if (path == "-") return "standard input";
  return std::string(lastPathComponent(path));
}

}  // namespace

std::string formatDuration(double seconds) {
  const long long tenths = std::llround(std::max(seconds, 0.0) * 10.0);
  const long long hours = tenths / 36000;
  const long long minutes = tenths / 600 % 60;
  const long long secs = tenths / 10 % 60;
  char text[64];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", hours, minutes, secs, tenths % 10);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", minutes, secs, tenths % 10);
  }
  return text;
}

ImportedSound importSoundFile(const ImportRequest& request) {
  logf("%s\n", request.path.c_str());
  InputOpen opened = openInput(request.path, request.control.cancel);
  if (opened.cancelled) return cancelledImport();
  if (!opened.input) return refused(request, opened.error);
  return importSoundInput(request, *opened.input);
}

ImportedSound importSoundInput(const ImportRequest& request, const InputSource& input) {
  const WorkControl& control = request.control;
  const OpenedDecoder decoder = openDecoder(input);
  if (!decoder.file) return refused(request, decoder.reason);
  const SndFileInput& file = *decoder.file;
  const SF_INFO& info = file.info();
  const std::optional<SniffedContainer> container = decoder.container;
  const ContainerHeader& header = decoder.header;
  ImportedSound sound;
  sound.container = container;
  sound.encoding = soundEncodingName(info.format);
  sound.channels = info.channels;
  sound.sourceRate = decoder.rate;
  sound.sourceFrames = info.frames;

  const int channels = info.channels;
  if (request.channel < 0 || request.channel > channels) {
    return refused(request, "channel " + std::to_string(request.channel) +
                                " was asked for: the file has " + std::to_string(channels) +
                                (channels == 1 ? " channel" : " channels"));
  }
  const double targetRate = request.targetRate > 0.0 ? request.targetRate : sound.sourceRate;
  if (const auto problem = rateProblem(targetRate)) {
    return refused(request, "the target rate " + formatRate(targetRate) + " " + *problem);
  }
  if (info.frames <= 0) return refused(request, "holds no samples");
  // Frames the decode must reach, or (a length libsndfile estimates) about
  // how many to expect. A stream's FLAC has none at all: one byte per sample
  // is a guess few lossless files beat, and the output grows past it.
  const bool unknown = info.frames == SF_COUNT_MAX;
  const uint64_t frames =
      unknown ? std::max<uint64_t>(input.size() / static_cast<uint64_t>(info.channels), 1)
              : static_cast<uint64_t>(info.frames);

  // libsoxr only when the rates differ: sound at the target rate keeps the
  // decoded bits.
  const bool converting = targetRate != sound.sourceRate;
  const double ratio = targetRate / sound.sourceRate;
  Converter converter;
  if (converting) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    converter.reset(
        soxr_create(sound.sourceRate, targetRate, 1, &error, &io, &quality, nullptr));
    if (!converter) {
      return refused(request, "cannot convert " + formatRate(sound.sourceRate) + " Hz to " +
                                  formatRate(targetRate) + " Hz: " +
                                  (error != nullptr ? error : "libsoxr refused"));
    }
  }
  const double expected =
      converting ? std::ceil(static_cast<double>(frames) * ratio) + 64.0 : static_cast<double>(frames);
  if (expected > static_cast<double>(INT64_MAX - kLoadSpareSamples) / 2) {
    return outOfMemory(static_cast<uint64_t>(std::min(expected, 1e19)));
  }
  Output out;
  uint64_t capacity = static_cast<uint64_t>(expected);
  // A guess must not refuse what would fit: it starts within the bound, with
  // room to grow.
  if (!decoder.exactLength) capacity = std::min(capacity, loadMemoryBound() / sizeof(float) / 2);
  if (!out.reserve(std::max<uint64_t>(capacity, 1))) {
    logf("\nNot enough memory for %.0f samples\n", expected);
    return outOfMemory(static_cast<uint64_t>(expected));
  }

  // Mono at the target rate is read straight into the output; otherwise one
  // interleaved block, and the mono block the converter reads.
  const bool direct = channels == 1 && !converting;
  std::vector<float> interleaved;
  std::vector<float> mono;
  if (!direct) interleaved.resize(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels));
  if (converting) mono.resize(static_cast<size_t>(kBlockFrames));
  SNDFILE* sf = file.get();
  const auto pick = static_cast<size_t>(request.channel - 1);
  const auto width = static_cast<size_t>(channels);
  const auto divisor = static_cast<float>(channels);

  control.start(static_cast<int64_t>(frames));
  uint64_t decoded = 0;
  uint64_t nonFinite = 0;
  for (;;) {
    if (control.cancelled()) return cancelledImport();
    // libsndfile reads no further than the count it reports: a count that is
    // exact ends the decode without a read past it.
    if (decoder.exactLength && decoded >= frames) break;
    float* into = nullptr;
    sf_count_t want = kBlockFrames;
    if (direct) {
      // Past the announced frames, only more room tells whether more follow.
      if (out.free() == 0 && !out.room(static_cast<uint64_t>(kBlockFrames))) {
        return outOfMemory(out.used() + static_cast<uint64_t>(kBlockFrames));
      }
      want = static_cast<sf_count_t>(std::min<uint64_t>(out.free(), static_cast<uint64_t>(want)));
      into = out.end();
    } else {
      into = interleaved.data();
    }
    const sf_count_t got = sf_readf_float(sf, into, want);
    if (got <= 0) break;
    const auto n = static_cast<size_t>(got);
    decoded += n;
    float* samples = into;
    if (!direct) {
      if (!converting && !out.room(n)) return outOfMemory(out.used() + n);
      samples = converting ? mono.data() : out.end();
      if (request.channel > 0) {
        for (size_t f = 0; f < n; ++f) samples[f] = interleaved[f * width + pick];
        nonFinite += zeroNonFinite(std::span<float>(samples, n));
      } else {
        // Before the mix, so that one bad channel does not silence the others.
        nonFinite += zeroNonFinite(std::span<float>(interleaved.data(), n * width));
        for (size_t f = 0; f < n; ++f) {
          const float* frame = &interleaved[f * width];
          float sum = 0.0f;
          for (size_t c = 0; c < width; ++c) sum += frame[c];
          samples[f] = sum / divisor;
        }
      }
    }
    if (direct) nonFinite += zeroNonFinite(std::span<float>(samples, n));
    if (converting) {
      const std::string error = convert(converter.get(), samples, n, ratio, out);
      if (!error.empty()) {
        if (error.rfind("not enough memory", 0) == 0) return outOfMemory(out.used() + n);
        return refused(request, "libsoxr: " + error);
      }
    } else {
      out.add(n);
    }
    control.advance(got);
  }
  if (control.cancelled()) return cancelledImport();
  if (sf_error(sf) != SF_ERR_NO_ERROR) {
    return refused(request, std::string("cannot decode the file: ") + sf_strerror(sf));
  }
  if (decoder.exactLength && decoded < frames) {
    return refused(request, truncatedText(frames, decoded, channels, "decodes to"));
  }
  // libsndfile stops at the length it estimated; bytes well past where it
  // read mean the estimate cut the sound short.
  std::string cutShort;
  if (!decoder.exactLength && !unknown && decoded == frames &&
      input.size() > file.position() + kUnreadBytesOfACutEstimate) {
    cutShort = "the file has no length header and libsndfile's estimate ended the decode at " +
               formatDuration(static_cast<double>(decoded) / sound.sourceRate) +
               ", before the end of the file";
  }
  if (decoded == 0) return refused(request, "holds no samples");
  if (converting) {
    const std::string error = convert(converter.get(), nullptr, 0, ratio, out);
    if (!error.empty()) return refused(request, "libsoxr: " + error);
  }
  control.finish();

  const uint64_t made = out.used();
  sound.sourceFrames = static_cast<int64_t>(decoded);
  std::string summary = displayName(request.path) + ": " + soundDescription(info.format, container) + ", ";
  if (channels == 1) {
    summary += "mono";
  } else if (request.channel == 0) {
    summary += std::to_string(channels) + " channels mixed";
  } else {
    summary += "channel " + std::to_string(request.channel) + " of " + std::to_string(channels);
  }
  summary += ", ";
  if (converting) summary += formatRate(sound.sourceRate) + " → ";
  summary += formatRate(targetRate) + " Hz, " +
             formatDuration(static_cast<double>(made) / targetRate);
  sound.summary = std::move(summary);

  sound.load = FileLoad::loaded("OK", out.take());
  sound.load.rate = targetRate;
  sound.load.warning = joinWarnings(
      joinWarnings(nonFiniteWarning(nonFinite), strayBytesWarning(header.strayBytes)), cutShort);
  logf("%s\n", sound.summary.c_str());
  if (!sound.load.warning.empty()) logf("warning: %s\n", sound.load.warning.c_str());
  return sound;
}

}  // namespace qelp
