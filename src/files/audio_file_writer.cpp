// SPDX-License-Identifier: MIT
#include "files/audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "core/log.h"
#include "files/container_rate.h"
#include "files/file_url.h"
#include "files/replace_file.h"
#include "files/spool_file.h"

namespace qelp {
namespace {

constexpr const char* kFormatError = "Format error: ";
constexpr const char* kWritingError = "File writing error: ";

// Frames per write call: keeps each call's counts small whatever the length.
constexpr size_t kWriteFrames = size_t{1} << 18;

OpResult failure(const char* prefix, const std::string& reason) {
  return OpResult::refused(std::string(prefix) + "(" + reason + ")");
}

// A file that cannot be opened or made ("Permission denied", "Read-only file
// system") is no format problem: the system's words stand alone.
OpResult systemFailure(int error) {
  return OpResult::refused(std::strerror(error));
}

// A write that failed with `error`: a full disk names the file and says that
// the old one is kept; anything else is a writing error with its reason.
OpResult writeFailure(int error, const std::string& reason, const std::string& path,
                      const FileReplacement& replacement) {
  if (auto full = diskFullText(error, path, replacement)) return OpResult::refused(*full);
  return failure(kWritingError, reason);
}

// CAF: floats in little-endian order (libsndfile's CAF default is big-endian).
// AIFF: libsndfile writes float samples as AIFF-C with compression type FL32,
// big-endian.
int sndfileFormatOf(uint32_t fileType) {
  return fileType == kAudioFileCAFType ? SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE
                                       : SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
}

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

OpResult saveAsAudioFile(const std::string& path, std::span<const float> samples, double rate) {
  const std::string url = fileURL(path);
  const std::string extension(pathExtension(path));
  const uint64_t bytes = uint64_t{samples.size()} * sizeof(float);
  logf("%s\n", path.c_str());
  logf("%s\n", url.c_str());
  logf("data length = %lu bytes\n", static_cast<unsigned long>(bytes));

  AudioStreamBasicDescription format;
  uint32_t fileType = 0;
  setFormat(format, fileType, extension, rate);
  logf("\nSize in bytes = %u",
       static_cast<unsigned>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max())));

  if (fileType == 0) {
    return failure(kFormatError,
                   "a sound file name ends in .caf, .CAF, .aif or .AIF, not \"" + extension + "\"");
  }
  SF_INFO info{};
  // libsndfile stores whole-number rates; output devices run at those.
  info.samplerate = std::isfinite(format.mSampleRate) && format.mSampleRate >= 1.0 &&
                            format.mSampleRate <= std::numeric_limits<int>::max()
                        ? static_cast<int>(std::lrint(format.mSampleRate))
                        : 0;
  info.channels = static_cast<int>(format.mChannelsPerFrame);
  info.format = sndfileFormatOf(fileType);
  if (info.samplerate <= 0) return failure(kFormatError, "no valid sample rate");

  FileReplacement replacement(path);
  if (!replacement.ok()) return systemFailure(replacement.error());
  // libsndfile seeks back to finish the header, which a stream cannot do: a
  // device or FIFO gets the finished file from a spool.
  std::optional<SpoolFile> spool;
  if (replacement.inPlace()) {
    spool.emplace();
    if (!spool->ok()) return systemFailure(spool->error());
  }
  const int fd = spool ? spool->fd() : replacement.fd();

  std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
  if (!file) return failure(kFormatError, sf_strerror(nullptr));
  // libsndfile adds a PEAK chunk to float files, at the price of a second look
  // at every sample. CAF does without; libsndfile's AIFF header of files
  // shorter than six frames is only right with it, so AIFF keeps it.
  if (fileType == kAudioFileCAFType) {
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  }

  for (size_t at = 0; at < samples.size();) {
    const size_t want = std::min(kWriteFrames, samples.size() - at);
    errno = 0;
    const sf_count_t wrote =
        sf_writef_float(file.get(), samples.data() + at, static_cast<sf_count_t>(want));
    if (wrote != static_cast<sf_count_t>(want)) {
      return writeFailure(errno, sf_strerror(file.get()), path, replacement);
    }
    at += want;
  }
  // Closing writes the final header and the PEAK chunk.
  errno = 0;
  if (const int closed = sf_close(file.release()); closed != 0) {
    return writeFailure(errno, sf_error_number(closed), path, replacement);
  }
  // libsndfile wrote the rate rounded to a whole number; a run at 44100.5 Hz
  // is stored as 44100.5 Hz, as both containers allow.
  if (format.mSampleRate != static_cast<double>(info.samplerate) &&
      !storeExactRate(fd, fileType, format.mSampleRate)) {
    return failure(kWritingError, std::strerror(errno));
  }
  if (spool && !spool->copyTo(replacement.fd())) {
    return failure(kWritingError, std::strerror(spool->error()));
  }
  if (!replacement.commit()) {
    return writeFailure(replacement.error(), std::strerror(replacement.error()), path, replacement);
  }
  return OpResult::done();
}

}  // namespace qelp
