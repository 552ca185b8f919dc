// SPDX-License-Identifier: MIT
#pragma once
// One input, opened once: a path, or standard input for "-". A regular file
// is read where it lies, with positioned reads. Anything else (a pipe, a
// FIFO, a character device) cannot be read twice or sized beforehand, so it
// is read to its end into memory when opened, the buffer growing by doubling
// up to loadMemoryBound(); the readers then take their bytes from there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/sample_block.h"
#include "core/work_control.h"

namespace qelp {

struct InputOpen;
InputOpen openInput(const std::string& path, const CancelToken* cancel);

class InputSource {
 public:
  InputSource(InputSource&& other) noexcept;
  InputSource& operator=(InputSource&& other) noexcept;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  ~InputSource();

  // True when the bytes were read into memory at open.
  bool streamed() const { return fd_ < 0; }
  // The open regular file, -1 for a streamed input.
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

  // Copies up to `bytes` bytes from `offset`; returns how many it copied
  // (fewer at the end, 0 past it or when the read fails).
  size_t readAt(uint64_t offset, void* into, size_t bytes) const;

  // A streamed input's bytes, in a block whose storage holds them all
  // followed by zeros (at least kLoadSpareSamples samples of them); its size
  // is the capacity in samples. The input is empty afterwards.
  SampleBlock takeStreamed();

 private:
  friend InputOpen openInput(const std::string& path, const CancelToken* cancel);
  InputSource() = default;

  int fd_ = -1;
  bool ownsFd_ = false;
  uint64_t size_ = 0;
  SampleBlock streamed_;
};

struct InputOpen {
  std::optional<InputSource> input;
  std::string error;  // why it could not be opened or read: the system's text,
                      // or "not enough memory for more than N samples"
  bool cancelled = false;  // the token was set while a stream was read
};

// Opens `path` ("-": standard input, which is not closed). A directory is
// refused with the text of EISDIR. While a stream is read to its end, the
// token (when given) is looked at between reads and at least every 100 ms
// while the writer sends nothing, so a stalled writer cannot hold the load.
InputOpen openInput(const std::string& path, const CancelToken* cancel = nullptr);

// The reason given when a load needs more than loadMemoryBound().
std::string notEnoughMemoryFor(uint64_t samples);

}  // namespace qelp
