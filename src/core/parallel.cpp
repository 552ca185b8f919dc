// SPDX-License-Identifier: MIT
#include "core/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qelp {
namespace {

// Splits a half-open range into contiguous pieces and runs a body on them, starting a thread for
// each piece after the first. parallelChunks takes the number of pieces from chunkCount and passes
// it to runChunks, which gets both ends of a piece from chunkBoundary, so neighbours meet without
// a gap or overlap. The configured thread count is shared by the whole process and read again at
// each dspThreads() call, where 0 falls through to usableCores().
std::atomic<unsigned> configuredThreads{0};

}  // namespace

void setDspThreads(unsigned threads) {
  configuredThreads.store(threads);
}

unsigned usableCores() {
  // The processors this process may run on (taskset, cgroups' cpusets), not
  // all the machine has: more threads than those only take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned dspThreads() {
  const unsigned configured = configuredThreads.load();
  if (configured != 0) return configured;
  return usableCores();
}

int chunkCount(int64_t begin, int64_t end, int64_t minPerChunk, unsigned threads) {
  const int64_t length = end - begin;
  if (length <= 0) return 1;
  // Division rounds down so that pieces do not average less than minPerChunk: with a minimum of
  // 300, 1000 elements allow 3 pieces and 200 still give 1.
  const int64_t byLength = std::max<int64_t>(1, length / std::max<int64_t>(1, minPerChunk));
  const int64_t byThreads = std::max<int64_t>(1, threads == 0 ? dspThreads() : threads);
  return static_cast<int>(std::min(byLength, byThreads));
}

int64_t chunkBoundary(int64_t begin, int64_t end, int chunks, int chunk, int64_t alignment) {
  const int64_t length = std::max<int64_t>(0, end - begin);
  chunks = std::max(chunks, 1);
  if (chunk <= 0) return begin;
  if (chunk >= chunks) return begin + length;
  // length * chunk fits easily: lengths are sample counts, chunks a thread count.
  const auto share = static_cast<int64_t>((static_cast<__int128>(length) * chunk) / chunks);
  const int64_t unit = std::max<int64_t>(alignment, 1);
  // Nearest multiple, halves going up: length 1000 in 3 pieces with alignment 256 has shares 333
  // and 666, which become 256 and 768.
  const int64_t rounded = (share + unit / 2) / unit * unit;
  // Rounding up can pass the end: length 200 in 4 pieces with alignment 256 turns share 150 into
  // 256, cut back to 200.
  return begin + std::min(rounded, length);
}

void runChunks(int64_t begin, int64_t end, int chunks, int64_t alignment, const ChunkBody& body) {
  chunks = std::max(chunks, 1);
  const auto bound = [&](int c) { return chunkBoundary(begin, end, chunks, c, alignment); };
  if (chunks == 1) {
    body(0, begin, std::max(begin, end));
    return;
  }
  std::vector<std::thread> workers;
  std::vector<int> inline_;  // pieces no thread could be started for
  for (int c = 1; c < chunks; c++) {
    try {
      workers.emplace_back(body, c, bound(c), bound(c + 1));
    } catch (...) {
      inline_.push_back(c);
    }
  }
  body(0, begin, bound(1));
  for (int c : inline_) body(c, bound(c), bound(c + 1));
  for (auto& worker : workers) worker.join();
}

int parallelChunks(int64_t begin, int64_t end, int64_t minPerChunk, unsigned threads,
                   const ChunkBody& body) {
  const int chunks = chunkCount(begin, end, minPerChunk, threads);
  runChunks(begin, end, chunks, 1, body);
  return chunks;
}

}  // namespace qelp
