#include "cli/raw_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qelp::batch {

OpResult writeRawSamples(std::FILE* out, std::span<const float> samples) {
  size_t written = 0;
  while (written < samples.size()) {
    const size_t chunk = std::min<size_t>(samples.size() - written, size_t{1} << 20);
    const size_t n = std::fwrite(samples.data() + written, sizeof(float), chunk, out);
    if (n != chunk) return OpResult::refused(std::string("write failed: ") + std::strerror(errno));
    written += n;
  }
  if (std::fflush(out) != 0) {
    return OpResult::refused(std::string("write failed: ") + std::strerror(errno));
  }
  return OpResult::done();
}

OpResult writeRawFile(const std::string& path, std::span<const float> samples) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return OpResult::refused("cannot create " + path + ": " + std::strerror(errno));
  // mkstemp creates the file for its owner only; give it the mode a plain
  // create would have.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    const int err = errno;
    close(fd);
    unlink(temp.c_str());
    return OpResult::refused("cannot create " + path + ": " + std::strerror(err));
  }
  OpResult result = writeRawSamples(out, samples);
  if (std::fclose(out) != 0 && result.ok()) {
    result = OpResult::refused(std::string("write failed: ") + std::strerror(errno));
  }
  if (result.ok() && std::rename(temp.c_str(), path.c_str()) != 0) {
    result = OpResult::refused("cannot replace " + path + ": " + std::strerror(errno));
  }
  if (!result.ok()) unlink(temp.c_str());
  return result;
}

}  // namespace qelp::batch
