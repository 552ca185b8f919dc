// SPDX-License-Identifier: MIT
#include "files/export_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "files/export_rate.h"
#include "files/replace_file.h"
#include "files/sample_quantize.h"
#include "files/spool_file.h"

namespace qelp {
namespace {

// Samples read, converted and written per round: bounds what the export
// holds beside the sound, whatever its length.
constexpr size_t kBlock = size_t{1} << 16;

OpResult formatFailure(const std::string& reason) {
  return OpResult::refused("Format error: (" + reason + ")");
}

int sndfileFormat(const ExportFormat& f) {
  const bool isFloat = f.encoding == SampleEncoding::Float;
  const int pcm = f.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16;
  switch (f.type) {
    // The seed's CAF: little-endian floats (libsndfile's CAF default is
    // big-endian); its AIFF-C: big-endian floats, compression type FL32.
    case ExportType::Caf:
      return SF_FORMAT_CAF | (isFloat ? SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE : pcm);
    case ExportType::Aifc: return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    case ExportType::Aiff: return SF_FORMAT_AIFF | (isFloat ? SF_FORMAT_FLOAT : pcm);
    case ExportType::Wav: return SF_FORMAT_WAV | (isFloat ? SF_FORMAT_FLOAT : pcm);
    case ExportType::Flac: return SF_FORMAT_FLAC | pcm;
    case ExportType::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case ExportType::Opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case ExportType::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case ExportType::Raw: return 0;
  }
  return 0;
}

bool writeAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// Where the converted samples go, one block at a time: raw floats to a
// descriptor, or libsndfile with the samples as the encoding needs them.
class BlockWriter {
 public:
  BlockWriter(const ExportRequest& request, int fd) : format_(request.format), fd_(fd) {
    if (request.dither && !isLossy(format_.type) && format_.encoding == SampleEncoding::Signed) {
      dither_.emplace(request.ditherSeed);
    }
  }

  // The libsndfile file, for every type but raw; false with the reason.
  bool open(int rate, std::string& why) {
    if (format_.type == ExportType::Raw) return true;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = sndfileFormat(format_);
    file_.reset(sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE));
    if (!file_) {
      why = sf_strerror(nullptr);
      return false;
    }
    // A PEAK chunk costs a second look at every sample; CAF does without,
    // as Save writes it.
    if (format_.type == ExportType::Caf) {
      sf_command(file_.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    if (isLossy(format_.type) && format_.quality >= 0.0) {
      double level = 1.0 - std::clamp(format_.quality, 0.0, 1.0);
      if (sf_command(file_.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
        double quality = 1.0 - level;
        sf_command(file_.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
      }
    }
    return true;
  }

  bool write(std::span<const float> samples) {
    if (samples.empty()) return true;
    if (format_.type == ExportType::Raw) {
      return writeAll(fd_, samples.data(), samples.size_bytes());
    }
    const auto frames = static_cast<sf_count_t>(samples.size());
    if (format_.encoding == SampleEncoding::Float && !isLossy(format_.type)) {
      return sf_writef_float(file_.get(), samples.data(), frames) == frames;
    }
    if (isLossy(format_.type)) {
      // The encoders take full scale at ±1; what lies beyond is clipped here.
      clipped_.resize(samples.size());
      for (size_t i = 0; i < samples.size(); ++i) {
        const float x = samples[i];
        clipped_[i] = x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x == x ? x : 0.0f;
      }
      return sf_writef_float(file_.get(), clipped_.data(), frames) == frames;
    }
    integers_.resize(samples.size());
    quantize(samples, integers_, format_.bits, dither_ ? &*dither_ : nullptr);
    if (format_.bits == 16) {
      shorts_.resize(samples.size());
      std::copy(integers_.begin(), integers_.end(), shorts_.begin());
      return sf_writef_short(file_.get(), shorts_.data(), frames) == frames;
    }
    // libsndfile keeps the top 24 bits of an int for a 24-bit file.
    for (int32_t& v : integers_) v = static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
    return sf_writef_int(file_.get(), integers_.data(), frames) == frames;
  }

  std::string writeError() const {
    return file_ ? sf_strerror(file_.get()) : std::strerror(errno);
  }

  // Closing writes the final header; 0 or libsndfile's error number.
  int close() { return file_ ? sf_close(file_.release()) : 0; }

 private:
  const ExportFormat format_;
  const int fd_;
  std::optional<TpdfDither> dither_;
  std::unique_ptr<SNDFILE, SndFileCloser> file_;
  std::vector<float> clipped_;
  std::vector<int32_t> integers_;
  std::vector<short> shorts_;
};

}  // namespace

OpResult exportSoundFile(const ExportRequest& request) {
  if (!(request.rate >= 1.0) || !std::isfinite(request.rate)) {
    return formatFailure("no valid sample rate");
  }
  const double outRate = exportRate(request.format, request.rate, request.targetRate);
  if (auto problem = formatProblem(request.format, outRate)) return formatFailure(*problem);

  // Standard output, a device or a FIFO takes the bytes as a stream; a
  // regular file is replaced once the new one is complete.
  std::optional<FileReplacement> replacement;
  int out = STDOUT_FILENO;
  if (request.path != "-") {
    replacement.emplace(request.path);
    if (!replacement->ok()) return OpResult::refused(std::strerror(replacement->error()));
    out = replacement->fd();
  }
  const bool stream = !replacement || replacement->inPlace();
  auto writeFailure = [&](int error, const std::string& reason) {
    if (replacement) {
      if (auto full = diskFullText(error, request.path, *replacement)) {
        return OpResult::refused(*full);
      }
    }
    return OpResult::refused("File writing error: (" + reason + ")");
  };

  // libsndfile seeks back to finish its headers, which a stream cannot do:
  // such an output gets the finished file from a spool.
  std::optional<SpoolFile> spool;
  if (stream && request.format.type != ExportType::Raw) {
    spool.emplace();
    if (!spool->ok()) return OpResult::refused(std::strerror(spool->error()));
  }
  BlockWriter writer(request, spool ? spool->fd() : out);
  std::string why;
  if (!writer.open(static_cast<int>(outRate), why)) return formatFailure(why);

  std::optional<ExportRateStream> converter;
  if (outRate != request.rate) {
    converter.emplace(request.rate, outRate);
    if (!converter->ok()) return formatFailure(converter->error());
  }
  const WorkControl& control = request.control;
  const std::span<const float> samples = request.samples;
  control.start(static_cast<int64_t>(samples.size()));
  std::vector<float> converted;
  size_t at = 0;
  do {
    if (control.cancelled()) return OpResult::refused("Export cancelled");
    const size_t count = std::min(kBlock, samples.size() - at);
    std::span<const float> block = samples.subspan(at, count);
    at += count;
    if (converter) {
      if (!converter->convert(block, at == samples.size(), converted)) {
        return formatFailure(converter->error());
      }
      block = converted;
    }
    errno = 0;
    if (!writer.write(block)) return writeFailure(errno, writer.writeError());
    control.advance(static_cast<int64_t>(count));
  } while (at < samples.size());

  errno = 0;
  if (const int closed = writer.close(); closed != 0) {
    return writeFailure(errno, sf_error_number(closed));
  }
  if (spool && !spool->copyTo(out)) {
    return writeFailure(spool->error(), std::strerror(spool->error()));
  }
  if (replacement && !replacement->commit()) {
    return writeFailure(replacement->error(), std::strerror(replacement->error()));
  }
  control.finish();
  return OpResult::done();
}

}  // namespace qelp
