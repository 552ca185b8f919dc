#pragma once
// Replacing a file only by a complete new one: the new contents go to a
// temporary file beside the target, which is renamed over the target once it
// is complete. Until then an existing file stays as it was; a replacement
// that is dropped removes its temporary file.

#include <string>

namespace qelp {

class FileReplacement {
 public:
  // Creates the temporary file (an existing target's permissions are kept,
  // a new file gets the usual ones). A symbolic link as target is followed,
  // so the file it points to is the one replaced.
  explicit FileReplacement(const std::string& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The temporary file open for reading and writing, or -1 when it could not
  // be created (error() says why).
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }  // an errno value
  const std::string& temporaryPath() const { return temporary_; }

  // Closes the temporary file and renames it over the target. On failure
  // error() says why and the temporary file is removed.
  bool commit();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

}  // namespace qelp
