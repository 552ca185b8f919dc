// SPDX-License-Identifier: MIT
#include "cli/raw_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/replace_file.h"

namespace qelp::batch {

OpResult writeRawSamples(std::FILE* out, std::span<const float> samples) {
  size_t written = 0;
  while (written < samples.size()) {
    // At most 1048576 samples (4 MiB) go out per call: 2500000 samples take two full chunks and
    // one of 402848.
    const size_t chunk = std::min<size_t>(samples.size() - written, size_t{1} << 20);
    const size_t n = std::fwrite(samples.data() + written, sizeof(float), chunk, out);
    if (n != chunk) return OpResult::refused(std::string("write failed: ") + std::strerror(errno));
    written += n;
  }
  // fwrite may have left samples in the stream's buffer, so a write error can first show at this
  // flush.
  if (std::fflush(out) != 0) {
    return OpResult::refused(std::string("write failed: ") + std::strerror(errno));
  }
  return OpResult::done();
}

OpResult writeRawFile(const std::string& path, std::span<const float> samples) {
  FileReplacement replacement(path);
  if (!replacement.ok()) {
    return OpResult::refused(std::string("cannot create: ") + std::strerror(replacement.error()));
  }
  // The stream works on its own descriptor; the replacement closes its own.
  std::FILE* out = fdopen(dup(replacement.fd()), "wb");
  if (out == nullptr)
    return OpResult::refused(std::string("cannot write: ") + std::strerror(errno));
  errno = 0;
  OpResult result = writeRawSamples(out, samples);
  // Kept before fclose, which may overwrite errno; diskFullText needs the value further down.
  int error = result.ok() ? 0 : errno;
  // The stream is closed even after a failed write, but the first failure keeps its message.
  if (std::fclose(out) != 0 && result.ok()) {
    error = errno;
    result = OpResult::refused(std::string("write failed: ") + std::strerror(errno));
  }
  // Commit comes after a successful close, so a file whose samples did not all go out never
  // replaces the old one.
  if (result.ok() && !replacement.commit()) {
    error = replacement.error();
    result =
        OpResult::refused(std::string("cannot replace: ") + std::strerror(replacement.error()));
  }
  // A text from diskFullText takes the place of the general message built above.
  if (auto full = diskFullText(error, path, replacement)) return OpResult::refused(*full);
  return result;
}

}  // namespace qelp::batch
