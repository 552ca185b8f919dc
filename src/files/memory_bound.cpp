// SPDX-License-Identifier: MIT
#include "files/memory_bound.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qelp {
namespace {

// Gives a load its byte limit from the first source that answers: the override kept here, then the
// kernel's MemAvailable, then the free pages, looked up afresh on each call.
std::optional<uint64_t> lowered;

std::optional<uint64_t> memAvailable() {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return std::nullopt;
  char line[256];
  std::optional<uint64_t> bytes;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      bytes = static_cast<uint64_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

uint64_t freePages() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 for a value it cannot give, which the casts below would turn into a huge
  // bound; the result is 0 instead.
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

}  // namespace

uint64_t loadMemoryBound() {
  if (lowered) return *lowered;
  if (const auto available = memAvailable()) return *available;
  return freePages();
}

void setLoadMemoryBoundForTests(std::optional<uint64_t> bytes) { lowered = bytes; }

}  // namespace qelp
