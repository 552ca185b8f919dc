// SPDX-License-Identifier: MIT
#pragma once
// Writing an output the way the shell's > would, without its damage: a
// regular file is only ever replaced by a complete new one, and anything else
// (a device, a FIFO, a terminal) is written into as it is.
//
// For a regular file the new contents go to a temporary file beside it, which
// is renamed over it once complete. Until then an existing file stays as it
// was. Where the file system has unnamed files (O_TMPFILE) the temporary file
// gets its name only at the commit, so a process killed while it writes
// (SIGKILL, a crash) leaves nothing behind; elsewhere it is named
// ".NAME.XXXXXX" from the start, a replacement that is dropped or a process
// ended by one of the signals of temporary_cleanup.h removes it, and the next
// replacement of the same target removes those that a killed process left
// (a writer holds a lock on its own, so only abandoned ones go).
//
// A file with other hard links is written in place once the complete new
// contents are in the temporary file, so that every name keeps showing the
// same file: the space is reserved first, so a full disk refuses it before
// a byte of the old file changes, but a process killed during that last copy
// leaves a file part new and part old.

#include <optional>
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
  // The temporary file's name; empty while it is an unnamed one.
  const std::string& temporaryPath() const { return temporary_; }
  // A regular file is there and is being replaced (its old contents stay
  // until the commit succeeds).
  bool replacesExisting() const { return existed_; }

  // Closes the file and, for a temporary one, renames it over the target. On
  // failure error() says why and the temporary file is removed.
  bool commit();

 private:
  void openInPlace(const std::string& target);
  void openTemporary(const std::string& target);
  bool openUnnamed(const std::string& dir);
  bool openNamed();
  bool nameUnnamed();
  bool copyIntoTarget();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  int cleanupSlot_ = -1;
  bool inPlace_ = false;
  bool committed_ = false;
  bool existed_ = false;
  bool unnamed_ = false;     // O_TMPFILE: no name until the commit
  bool hardLinked_ = false;  // the target has other names: copied into at the commit
};

// A full disk (or quota) while writing `path` through `replacement`, in the
// words a user reads: "No space left on device: song.caf is kept as it was"
// ("... was not written" for a new file). nullopt for any other error, and
// for a device or FIFO, which has no old file to keep.
std::optional<std::string> diskFullText(int error, const std::string& path,
                                        const FileReplacement& replacement);

}  // namespace qelp
