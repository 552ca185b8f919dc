// SPDX-License-Identifier: MIT
#pragma once
// A place for a writer that must seek (libsndfile finishes a CAF or AIFF-C
// header by going back to it) when the real output is a stream: a FIFO, a
// pipe, a terminal or a device. The writer fills an anonymous temporary file,
// which is then copied to the output in one pass from its first byte.

namespace qelp {

class SpoolFile {
 public:
  // An unnamed file in $TMPDIR (or /tmp): it has no name from the start, so
  // nothing is left behind however the process ends.
  SpoolFile();
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }  // an errno value

  // Copies everything written so far to `out`. On failure error() holds the
  // reason of the read or write that failed (ENOSPC from a full device).
  bool copyTo(int out);

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace qelp
