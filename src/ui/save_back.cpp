#include "ui/save_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "files/open_command.h"

namespace qelp {
namespace {

// The first 12 bytes of a regular file; false for anything else. O_NONBLOCK:
// a FIFO put in the file's place must not hold the window.
bool readHead(const std::string& path, std::array<char, 12>& head) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_t got = 0;
  while (ok && got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::optional<AudioFileType> saveBackType(const std::string& path) {
  if (path.empty() || !isAudioFileName(path)) return std::nullopt;
  std::array<char, 12> head{};
  if (!readHead(path, head)) return std::nullopt;
  const std::string extension = path.substr(path.rfind('.') + 1);
  if (extension == "caf" || extension == "CAF") {
    if (std::memcmp(head.data(), "caff", 4) == 0) return AudioFileType::kCaf;
    return std::nullopt;
  }
  if (std::memcmp(head.data(), "FORM", 4) == 0 && std::memcmp(head.data() + 8, "AIFC", 4) == 0) {
    return AudioFileType::kAiffC;
  }
  return std::nullopt;
}

}  // namespace qelp
