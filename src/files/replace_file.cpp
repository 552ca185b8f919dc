#include "files/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace qelp {
namespace {

std::string resolveLink(const std::string& target) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char resolved[PATH_MAX];
  return realpath(target.c_str(), resolved) != nullptr ? std::string(resolved) : target;
}

// "dir/.name.XXXXXX" with six random letters; a plain prefix when the name is
// too long to carry.
std::string temporaryName(const std::string& target, std::mt19937_64& random) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > 200) name = "qelp-save";
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return dir + "." + name + "." + suffix;
}

constexpr int kAttempts = 100;

}  // namespace

FileReplacement::FileReplacement(const std::string& target) : target_(resolveLink(target)) {
  struct stat existing {};
  const bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error_ = EISDIR;
    return;
  }
  std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary_ = temporaryName(target_, random);
    // O_EXCL: never write into a file someone else made; mode 0666 lets the
    // umask decide, as for any new file.
    fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    temporary_.clear();
    return;
  }
  if (exists) fchmod(fd_, existing.st_mode & 07777);  // best effort
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) {
    error_ = errno;
    return false;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace qelp
