#pragma once
// Writing an output the way the shell's > would, without its damage: a
// regular file is only ever replaced by a complete new one, and anything else
// (a device, a FIFO, a terminal) is written into as it is.
//
// For a regular file the new contents go to a temporary file beside it, which
// is renamed over it once complete. Until then an existing file stays as it
// was; a replacement that is dropped, or a process ended by one of the
// signals of temporary_cleanup.h, removes the temporary file.

#include <string>

namespace qelp {

class FileReplacement {
 public:
  // Opens where the bytes go. Symbolic links are followed: the file they end
  // at is replaced and the links stay. An existing file keeps its permission
  // bits, and its owner and group where this process may set them; one this
  // process may not write is refused (EACCES), as the shell refuses it. A
  // device or FIFO is opened for writing in place (a FIFO waits for its
  // reader, as with the shell).
  explicit FileReplacement(const std::string& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Where to write: the temporary file (open for reading and writing), or the
  // target itself when inPlace(); -1 when neither could be opened (error()
  // says why).
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }  // an errno value
  // The target is no regular file: it is written as a stream, from its first
  // byte to its last, with nothing to seek back to and no temporary file.
  bool inPlace() const { return inPlace_; }
  const std::string& temporaryPath() const { return temporary_; }

  // Closes the file and, for a temporary one, renames it over the target. On
  // failure error() says why and the temporary file is removed.
  bool commit();

 private:
  void openInPlace(const std::string& target);
  void openTemporary(const std::string& target);

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  int cleanupSlot_ = -1;
  bool inPlace_ = false;
  bool committed_ = false;
};

}  // namespace qelp
