#include "files/raw_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/huge_pages.h"
#include "core/log.h"
#include "files/parallel_ranges.h"
#include "files/ranged_read.h"

namespace qelp {
namespace {

// The label of the last load; the returned status points here.
char fileLabel[1000];

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

const char* refuseOpen(int error) {
  logf("error: %s\n", std::strerror(error));
  logf("S = %s\n", "error");
  return "error";
}

const char* readLabel(std::FILE* file) {
  if (std::fgets(fileLabel, sizeof fileLabel, file) == nullptr) return "No text";
  return fileLabel;
}

}  // namespace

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

FileLoad readRawFile(const char* path, bool swap) {
  File file(std::fopen(path, "rbe"));
  if (!file) return {refuseOpen(errno), std::nullopt};
  // A directory opens for reading but has no samples, and its "size" can be
  // anything up to the largest offset.
  struct stat info {};
  if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
    return {refuseOpen(EISDIR), std::nullopt};
  }

  const uint64_t n = getSize(file.get(), path);
  if (n == 0) return {"size_error", std::nullopt};

  auto block = n > static_cast<uint64_t>(INT64_MAX) - kLoadSpareSamples
                   ? std::nullopt
                   : SampleBlock::allocate(static_cast<int64_t>(n), kLoadSpareSamples);
  if (!block) {
    logf("error: not enough memory for %llu samples\n", static_cast<unsigned long long>(n));
    logf("S = %s\n", "error");
    return {"error", std::nullopt};
  }

  adviseHugePages(block->samples());
  readSampleRanges(fileno(file.get()), block->samples(), swap, rangesFor(n * sizeof(float)));
  fseeko(file.get(), 0, SEEK_SET);
  logf("Buffer read!\n");

  const char* label = readLabel(file.get());
  file.reset();
  logf("S = %s\n", label);
  return {label, std::move(block)};
}

const char* openFile(AppState& app, const char* path, bool swap) {
  FileLoad load = readRawFile(path, swap);
  if (load.block) app.buffer.replace(std::move(*load.block));
  return load.status;
}

}  // namespace qelp
