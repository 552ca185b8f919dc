// SPDX-License-Identifier: MIT
#include "files/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "files/file_url.h"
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

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kSuffixLength = 6;

// "dir/" (or "" in the working folder) and ".name." of the temporary names.
std::string folderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

std::string temporaryPrefix(const std::string& target) {
  const size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > 200) name = "qelp-save";
  return "." + name + ".";
}

// "dir/.name.XXXXXX" with six random letters; a plain prefix when the name is
// too long to carry.
std::string temporaryName(const std::string& target, std::mt19937_64& random) {
  std::string suffix(kSuffixLength, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return folderOf(target) + temporaryPrefix(target) + suffix;
}

bool isOurSuffix(const char* suffix) {
  if (std::strlen(suffix) != kSuffixLength) return false;
  for (const char* c = suffix; *c != '\0'; ++c) {
    if (std::strchr(kLetters, *c) == nullptr) return false;
  }
  return true;
}

// Temporary files of this target that a killed process left: our name
// pattern, a regular file of this user, and no lock on it (a live writer
// holds one on its own until it is renamed into place).
void removeAbandonedTemporaries(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string prefix = temporaryPrefix(target);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const uid_t me = geteuid();
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    if (!isOurSuffix(entry->d_name + prefix.size())) continue;
    const std::string path = folder + entry->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

// Writes all of `size` bytes at `offset`, across short writes.
bool writeAllAt(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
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
  existed_ = exists;
  hardLinked_ = exists && existing.st_nlink > 1;
  removeAbandonedTemporaries(target_);
  const std::string folder = folderOf(target_);
  if (!openUnnamed(folder.empty() ? "." : folder) && !openNamed()) return;
  // Held until the file is renamed into place or closed: what tells a later
  // replacement that this temporary file is not abandoned.
  flock(fd_, LOCK_EX | LOCK_NB);
  if (exists && !hardLinked_) {
    // Best effort: only the superuser may give a file to another user; a
    // member of the file's group may still keep that. The owner goes first,
    // since changing it clears the set-user-ID bits that fchmod then restores.
    if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
      [[maybe_unused]] const int ignored = fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
    }
    fchmod(fd_, existing.st_mode & 07777);
  }
}

bool FileReplacement::openUnnamed(const std::string& dir) {
  // The name is given through /proc/self/fd at the commit (linkat needs no
  // privilege that way); without /proc a named file is used from the start.
  if (access("/proc/self/fd", X_OK) != 0) return false;
  // Mode 0666 lets the umask decide, as for any new file.
  fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  unnamed_ = fd_ >= 0;
  return unnamed_;
}

bool FileReplacement::openNamed() {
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
    return false;
  }
  cleanupSlot_ = rememberTemporary(temporary_.c_str());
  return true;
}

// The unnamed file gets a temporary name beside the target, to be renamed
// over it: linkat cannot replace a name.
bool FileReplacement::nameUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary_ = temporaryName(target_, random);
    // Remembered first, so that a signal just after the link finds it.
    cleanupSlot_ = rememberTemporary(temporary_.c_str());
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    const int failed = errno;
    forgetTemporary(cleanupSlot_);
    cleanupSlot_ = -1;
    temporary_.clear();
    if (failed != EEXIST) {
      error_ = failed;
      return false;
    }
  }
  error_ = EEXIST;
  return false;
}

// The complete new contents, copied over the old ones of the target itself.
bool FileReplacement::copyIntoTarget() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    error_ = errno;
    return false;
  }
  const int out = open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    error_ = errno;
    return false;
  }
  // The blocks first: a full disk refuses here, before the old contents
  // change. File systems without fallocate go on without the reservation.
  if (st.st_size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    error_ = errno;
    close(out);
    return false;
  }
  std::vector<char> buffer(size_t{1} << 20);
  bool copied = true;
  for (off_t at = 0; copied && at < st.st_size;) {
    const ssize_t n = pread(fd_, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      copied = false;
      break;
    }
    copied = writeAllAt(out, buffer.data(), static_cast<size_t>(n), at);
    if (!copied) error_ = errno;
    at += n;
  }
  if (copied && ftruncate(out, st.st_size) != 0) {
    error_ = errno;
    copied = false;
  }
  if (close(out) != 0 && copied) {
    error_ = errno;
    copied = false;
  }
  return copied;
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) close(fd_);
  // Removed before it is forgotten, so that no signal finds it unremembered.
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  forgetTemporary(cleanupSlot_);
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  if (inPlace_) {
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) {
      error_ = errno;
      return false;
    }
    committed_ = true;
    return true;
  }
  if (hardLinked_) {
    // The temporary file has done its job either way: closing an unnamed one
    // frees it, a named one is removed by the destructor.
    const bool copied = copyIntoTarget();
    close(fd_);
    fd_ = -1;
    return copied;
  }
  if (unnamed_ && !nameUnnamed()) return false;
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
  forgetTemporary(cleanupSlot_);
  cleanupSlot_ = -1;
  return true;
}

std::optional<std::string> diskFullText(int error, const std::string& path,
                                        const FileReplacement& replacement) {
  if ((error != ENOSPC && error != EDQUOT) || replacement.inPlace()) return std::nullopt;
  const std::string name(lastPathComponent(path));
  return std::string(std::strerror(error)) + ": " + name +
         (replacement.replacesExisting() ? " is kept as it was" : " was not written");
}

}  // namespace qelp
