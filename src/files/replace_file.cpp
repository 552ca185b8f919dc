#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "files/temporary_cleanup.h"

namespace qelp {
namespace {

// The kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// The name a chain of symbolic links ends at. A link to a missing file ends
// at that file's name, so the replacement creates it and the link stays, as
// the shell's > does.
std::string followLinks(std::string path, int& error) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    const ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) == text.size()) return path;  // changed under us
    std::string next(text.data(), static_cast<size_t>(n));
    if (next.empty()) return path;
    if (next[0] != '/') {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = next;
  }
  error = ELOOP;
  return path;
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

FileReplacement::FileReplacement(const std::string& target) {
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      error_ = EISDIR;
      return;
    }
    if (!S_ISREG(existing.st_mode)) {
      openInPlace(target);
      return;
    }
  }
  openTemporary(target);
}

void FileReplacement::openInPlace(const std::string& target) {
  // Renaming over a device or FIFO would put a regular file in its place and
  // leave its reader with nothing: such a target takes the bytes itself. The
  // path is opened as given, so /dev/stdout and /proc/self/fd links reach the
  // stream they stand for.
  inPlace_ = true;
  target_ = target;
  fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) error_ = errno;
}

void FileReplacement::openTemporary(const std::string& target) {
  target_ = followLinks(target, error_);
  if (error_ != 0) return;
  struct stat existing {};
  const bool exists = stat(target_.c_str(), &existing) == 0;
  // The rename would succeed on a file this process may not write (only the
  // folder counts); the shell refuses such a file, and so does this. The
  // effective ids decide, so the superuser may, as with the shell.
  if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = errno;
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
  cleanupSlot_ = rememberTemporary(temporary_.c_str());
  if (exists) {
    // Best effort: only the superuser may give a file to another user; a
    // member of the file's group may still keep that. The owner goes first,
    // since changing it clears the set-user-ID bits that fchmod then restores.
    if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
      [[maybe_unused]] const int ignored = fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
    }
    fchmod(fd_, existing.st_mode & 07777);
  }
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) close(fd_);
  // Removed before it is forgotten, so that no signal finds it unremembered.
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  forgetTemporary(cleanupSlot_);
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) {
    error_ = errno;
    return false;
  }
  if (inPlace_) {
    committed_ = true;
    return true;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  committed_ = true;
  forgetTemporary(cleanupSlot_);
  cleanupSlot_ = -1;
  return true;
}

}  // namespace qelp
