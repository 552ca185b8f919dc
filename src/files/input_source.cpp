// SPDX-License-Identifier: MIT
#include "files/input_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/memory_bound.h"
#include "files/raw_reader.h"

namespace qelp {
namespace {

// The first buffer of a stream: 1 MiB; each further one twice the last.
constexpr uint64_t kFirstStreamBytes = uint64_t{1} << 20;

struct StreamRead {
  SampleBlock block;
  uint64_t bytes = 0;
  std::string error;
  bool cancelled = false;
};

// How long a wait for a stream's next bytes lasts before the cancel token is
// looked at again.
constexpr int kCancelPollMs = 100;

// A block of `bytes` rounded up to whole samples, spare zeros behind.
std::optional<SampleBlock> streamBlock(uint64_t bytes) {
  const uint64_t samples = (bytes + sizeof(float) - 1) / sizeof(float);
  if (samples > static_cast<uint64_t>(INT64_MAX) - kLoadSpareSamples) return std::nullopt;
  return SampleBlock::allocate(static_cast<int64_t>(samples), kLoadSpareSamples);
}

ssize_t readSome(int fd, void* into, size_t bytes) {
  for (;;) {
    const ssize_t n = read(fd, into, bytes);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Waits until `fd` has bytes (or its end, or an error) to read; false when
// the token was set first.
bool awaitBytes(int fd, const CancelToken* cancel) {
  if (cancel == nullptr) return true;
  for (;;) {
    if (cancel->cancelled()) return false;
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, kCancelPollMs);
    if (n > 0) return !cancel->cancelled();
    if (n < 0 && errno != EINTR) return true;  // the read says what is wrong
  }
}

StreamRead readStream(int fd, const CancelToken* cancel) {
  const uint64_t bound = loadMemoryBound();
  StreamRead r;
  uint64_t capacity = std::min(kFirstStreamBytes, bound);
  auto block = streamBlock(capacity);
  if (!block) {
    r.error = notEnoughMemoryFor(capacity / sizeof(float));
    return r;
  }
  r.block = std::move(*block);
  for (;;) {
    if (r.bytes == capacity) {
      if (capacity >= bound) {
        // Full at the bound: only the end of the stream may follow.
        unsigned char probe;
        if (!awaitBytes(fd, cancel)) {
          r.cancelled = true;
          return r;
        }
        const ssize_t n = readSome(fd, &probe, 1);
        if (n == 0) return r;
        r.error = n < 0 ? std::string(std::strerror(errno))
                        : notEnoughMemoryFor(bound / sizeof(float));
        return r;
      }
      capacity = std::min(capacity * 2, bound);
      auto grown = streamBlock(capacity);
      if (!grown) {
        r.error = notEnoughMemoryFor(capacity / sizeof(float));
        return r;
      }
      std::memcpy(grown->data(), r.block.data(), r.bytes);
      r.block = std::move(*grown);
    }
    auto* bytes = reinterpret_cast<unsigned char*>(r.block.data());
    if (!awaitBytes(fd, cancel)) {
      r.cancelled = true;
      return r;
    }
    const ssize_t n = readSome(fd, bytes + r.bytes, capacity - r.bytes);
    if (n == 0) return r;
    if (n < 0) {
      r.error = std::strerror(errno);
      return r;
    }
    r.bytes += static_cast<uint64_t>(n);
  }
}

}  // namespace

std::string notEnoughMemoryFor(uint64_t samples) {
  return "not enough memory for " + std::to_string(samples) + " samples";
}

InputSource::InputSource(InputSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      ownsFd_(std::exchange(other.ownsFd_, false)),
      size_(std::exchange(other.size_, 0)),
      streamed_(std::move(other.streamed_)) {}

InputSource& InputSource::operator=(InputSource&& other) noexcept {
  if (this != &other) {
    if (ownsFd_) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    ownsFd_ = std::exchange(other.ownsFd_, false);
    size_ = std::exchange(other.size_, 0);
    streamed_ = std::move(other.streamed_);
  }
  return *this;
}

InputSource::~InputSource() {
  if (ownsFd_) close(fd_);
}

size_t InputSource::readAt(uint64_t offset, void* into, size_t bytes) const {
  if (offset >= size_) return 0;
  bytes = static_cast<size_t>(std::min<uint64_t>(bytes, size_ - offset));
  if (streamed()) {
    std::memcpy(into, reinterpret_cast<const unsigned char*>(streamed_.data()) + offset, bytes);
    return bytes;
  }
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = pread(fd_, static_cast<unsigned char*>(into) + got, bytes - got,
                            static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

SampleBlock InputSource::takeStreamed() {
  size_ = 0;
  return std::move(streamed_);
}

InputOpen openInput(const std::string& path, const CancelToken* cancel) {
  InputOpen result;
  InputSource input;
  if (path == "-") {
    input.fd_ = STDIN_FILENO;
  } else {
    // A FIFO's open waits for a writer; with a token the open returns at
    // once and the wait happens in the cancellable poll instead (a FIFO that
    // never had a writer polls as not readable, not as ended).
    const int wait = cancel != nullptr ? O_NONBLOCK : 0;
    input.fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | wait);
    if (input.fd_ < 0) {
      result.error = std::strerror(errno);
      return result;
    }
    if (wait != 0) fcntl(input.fd_, F_SETFL, fcntl(input.fd_, F_GETFL) & ~O_NONBLOCK);
    input.ownsFd_ = true;
  }
  struct stat info {};
  if (fstat(input.fd_, &info) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (S_ISDIR(info.st_mode)) {
    result.error = std::strerror(EISDIR);
    return result;
  }
  if (S_ISREG(info.st_mode)) {
    input.size_ = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    result.input = std::move(input);
    return result;
  }
  StreamRead read = readStream(input.fd_, cancel);
  if (read.cancelled) {
    result.cancelled = true;
    result.error = "cancelled";
    return result;
  }
  if (!read.error.empty()) {
    result.error = std::move(read.error);
    return result;
  }
  if (input.ownsFd_) close(input.fd_);
  input.fd_ = -1;
  input.ownsFd_ = false;
  input.size_ = read.bytes;
  input.streamed_ = std::move(read.block);
  result.input = std::move(input);
  return result;
}

}  // namespace qelp
