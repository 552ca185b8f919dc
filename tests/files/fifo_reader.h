// SPDX-License-Identifier: MIT
#pragma once
// Reads everything a FIFO receives while a writer runs. The reader holds a
// write end of its own, so it sees the end of the data only once finish() is
// called (after the writer is done), and the writer's open never waits: a
// writer that fails before it opens the FIFO cannot hang the test.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace qelp::test {

class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    readEnd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    keeper_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (readEnd_ >= 0) fcntl(readEnd_, F_SETFL, 0);  // from now on, reads wait for data
    thread_ = std::thread([this] {
      char buffer[65536];
      for (ssize_t n; readEnd_ >= 0 && (n = read(readEnd_, buffer, sizeof buffer)) > 0;) {
        bytes_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool ok() const { return readEnd_ >= 0 && keeper_ >= 0; }

  // Everything received; call once the writer is gone.
  const std::string& finish() {
    if (keeper_ >= 0) close(keeper_);
    keeper_ = -1;
    if (thread_.joinable()) thread_.join();
    if (readEnd_ >= 0) close(readEnd_);
    readEnd_ = -1;
    return bytes_;
  }

 private:
  int readEnd_ = -1;
  int keeper_ = -1;
  std::string bytes_;
  std::thread thread_;
};

}  // namespace qelp::test
