// SPDX-License-Identifier: MIT
#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" {
// Defining malloc, calloc, realloc and free here replaces the C library's versions for the
// process, and they forward to these __libc_ entry points, which do the real work. Blocks count at
// malloc_usable_size, which may exceed the size asked for. The counters are atomic because any
// thread may allocate.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

void added(void* p) {
  if (p == nullptr) return;
  const int64_t now = live.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once another thread has stored a peak of at
  // least now.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void removed(void* p) {
  if (p != nullptr) live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  added(p);
  return p;
}

void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  added(p);
  return p;
}

void* realloc(void* old, size_t size) {
  // Must come before the call, which may free old and leave its size unreadable.
  removed(old);
  void* p = __libc_realloc(old, size);
  if (p == nullptr && old != nullptr && size != 0) {
    added(old);  // the old block stays
    return nullptr;
  }
  added(p);
  return p;
}

void free(void* p) {
  removed(p);
  __libc_free(p);
}

}  // extern "C"

namespace qelp::bench {

int64_t liveBytes() {
  return live.load();
}

int64_t resetPeak() {
  const int64_t now = live.load();
  peak.store(now);
  return now;
}

int64_t peakBytes() {
  return peak.load();
}

}  // namespace qelp::bench
