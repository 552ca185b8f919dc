// SPDX-License-Identifier: MIT
#include "files/spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace qelp {
namespace {

// Gives a writer a seekable temporary file and streams its content to another descriptor. The
// constructor leaves either an open descriptor or an errno value, so ok() must be checked before
// anything is written. copyTo alternates read and writeAll until the end of the file, and the
// destructor closes the descriptor, which frees the nameless file's storage.
std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// Writes all of `size` bytes, across short writes and interruptions.
bool writeAll(int fd, const char* data, size_t size, int& error) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SpoolFile::SpoolFile() {
  const std::string dir = temporaryDirectory();
  fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  // A file system without unnamed files: a named one, removed at once.
  std::string name = dir + "/qelp-spool-XXXXXX";
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  unlink(name.c_str());
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) close(fd_);
}

bool SpoolFile::copyTo(int out) {
  // The offset is the one the writer moved through the same descriptor; without rewinding, the
  // copy would start wherever the writer stopped.
  if (lseek(fd_, 0, SEEK_SET) != 0) {
    error_ = errno;
    return false;
  }
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (!writeAll(out, buffer.data(), static_cast<size_t>(n), error_)) return false;
  }
}

}  // namespace qelp
