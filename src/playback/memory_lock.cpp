// SPDX-License-Identifier: MIT
#include "playback/memory_lock.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/log.h"

namespace qelp {
namespace {

// Mapped bytes now, 0 when they cannot be read.
unsigned long long mappedBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long size = 0;
  // The first field of statm is the total mapped size in pages; 1000 pages of 4096 bytes come out
  // as 4096000.
  const int read = std::fscanf(f, "%llu", &size);
  std::fclose(f);
  if (read != 1) return 0;
  return size * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

void lockProcessMemoryOnce(const void* record, size_t bytes) {
  static std::atomic<bool> done{false};
  // Only the first caller gets past this, so a later call with another record locks nothing.
  if (done.exchange(true)) return;
  rlimit limit{};
  // With the limit taken as 0 no mapped size fits, which leaves just the record to try.
  if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0) limit.rlim_cur = 0;
  const unsigned long long mapped = mappedBytes();
  // An unreadable size (0) counts as not fitting, even when the limit is infinite.
  const bool fits = mapped != 0 && (limit.rlim_cur == RLIM_INFINITY || mapped <= limit.rlim_cur);
  if (fits && ::mlockall(MCL_CURRENT) == 0) return;
  // Saved before mlock can overwrite errno; it is used only when fits is true, since mlockall has
  // not run otherwise.
  const int why = errno;
  const bool recordLocked = ::mlock(record, bytes) == 0;
  if (fits) {
    logf("memory not locked: mlockall: %s%s\n", std::strerror(why),
         recordLocked ? "; only the player's record is locked" : "");
  } else {
    // The mapped size itself varies from run to run: the line does not.
    logf("memory not locked: the process maps more than RLIMIT_MEMLOCK allows (%llu bytes)%s\n",
         static_cast<unsigned long long>(limit.rlim_cur),
         recordLocked ? "; only the player's record is locked" : "");
  }
}

}  // namespace qelp
