// SPDX-License-Identifier: MIT
#include "files/raw_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/huge_pages.h"
#include "core/log.h"
#include "files/input_source.h"
#include "files/memory_bound.h"
#include "files/parallel_ranges.h"
#include "files/ranged_read.h"
#include "files/sample_kernels.h"

namespace qelp {
namespace {

// A label holds at most this many bytes, as fgets into a 1000-byte line reads.
constexpr size_t kLabelLimit = 999;

FileLoad refuse(std::string reason) { return refusedRawFile(std::move(reason)); }

// The first line of the bytes as fgets would read it: at most 999 bytes, up
// to and with the first newline; the text ends at a zero byte.
std::string labelOf(const unsigned char* bytes, size_t size) {
  if (size == 0) return "No text";
  size = std::min(size, kLabelLimit);
  if (const void* newline = std::memchr(bytes, '\n', size)) {
    size = static_cast<size_t>(static_cast<const unsigned char*>(newline) - bytes) + 1;
  }
  if (const void* zero = std::memchr(bytes, '\0', size)) {
    size = static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes);
  }
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::string remainderWarning(uint64_t bytes) {
  const uint64_t rest = bytes % sizeof(float);
  if (rest == 0) return {};
  if (rest == 1) return "the last byte is not a whole 4-byte sample and was ignored";
  return "the last " + std::to_string(rest) + " bytes are not a whole 4-byte sample and were ignored";
}

// A regular file: read where it lies, in several ranges at once when large.
std::optional<SampleBlock> readInPlace(const InputSource& input, uint64_t n, bool swap,
                                       std::string& label) {
  auto block = n * sizeof(float) > loadMemoryBound()
                   ? std::nullopt
                   : SampleBlock::allocate(static_cast<int64_t>(n), kLoadSpareSamples);
  if (!block) return std::nullopt;
  unsigned char head[kLabelLimit];
  label = labelOf(head, input.readAt(0, head, sizeof head));
  adviseHugePages(block->samples());
  readSampleRanges(input.fd(), block->samples(), swap, rangesFor(n * sizeof(float)));
  return block;
}

// A stream, already in memory: the same storage becomes the block.
SampleBlock finishStreamed(InputSource& input, uint64_t n, bool swap, std::string& label) {
  const uint64_t bytes = input.size();
  SampleBlock block = input.takeStreamed();
  auto* raw = reinterpret_cast<unsigned char*>(block.data());
  label = labelOf(raw, static_cast<size_t>(bytes));
  // The bytes of a partial last sample belong to the spare zeros.
  std::memset(raw + n * sizeof(float), 0, static_cast<size_t>(bytes - n * sizeof(float)));
  block.shrinkTo(static_cast<int64_t>(n));
  swapAndZeroNonFinite(block.samples(), swap);
  return block;
}

}  // namespace

FileLoad refusedRawFile(std::string reason) {
  logf("error: %s\n", reason.c_str());
  logf("S = %s\n", "error");
  return FileLoad::refused("error", std::move(reason));
}

uint64_t getSize(std::FILE* file, const char* path) {
  if (file == nullptr) return 0;
  uint64_t values = 0;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t bytes = ftello(file);
    if (bytes > 0) values = static_cast<uint64_t>(bytes) / 4;
  }
  logf("File %s: %zu\t values\n\n", path, static_cast<size_t>(values));
  fseeko(file, 0, SEEK_SET);
  return values;
}

FileLoad readRawFile(const char* path, bool swap, const CancelToken* cancel) {
  InputOpen opened = openInput(path, cancel);
  if (opened.cancelled) return FileLoad::refused("error", opened.error);
  if (!opened.input) return refuse(std::move(opened.error));
  return readRawInput(*opened.input, path, swap);
}

FileLoad readRawInput(InputSource& input, const char* path, bool swap) {

  const uint64_t n = input.size() / sizeof(float);
  logf("File %s: %zu\t values\n\n", path, static_cast<size_t>(n));
  if (n == 0) {
    return FileLoad::refused("size_error", "shorter than one sample (4 bytes)");
  }
  if (n > static_cast<uint64_t>(INT64_MAX) - kLoadSpareSamples) {
    return refuse(notEnoughMemoryFor(n));
  }
  const std::string warning = remainderWarning(input.size());
  if (!warning.empty()) logf("warning: %s\n", warning.c_str());

  std::string label = "No text";
  std::optional<SampleBlock> block;
  if (input.streamed()) {
    block = finishStreamed(input, n, swap, label);
  } else {
    block = readInPlace(input, n, swap, label);
    if (!block) return refuse(notEnoughMemoryFor(n));
  }
  logf("Buffer read!\n");
  logf("S = %s\n", label.c_str());
  FileLoad load = FileLoad::loaded(label, std::move(*block));
  load.warning = warning;
  return load;
}

const char* openFile(AppState& app, const char* path, bool swap) {
  // The label of the last load; the returned status points here.
  static char fileLabel[kLabelLimit + 1];
  FileLoad load = readRawFile(path, swap);
  if (load.block) app.buffer.replace(std::move(*load.block));
  const size_t size = std::min(load.status.size(), kLabelLimit);
  std::memcpy(fileLabel, load.status.data(), size);
  fileLabel[size] = '\0';
  return fileLabel;
}

}  // namespace qelp
