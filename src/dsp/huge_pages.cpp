/*
 * Asks the kernel for huge pages behind large buffers; the result of madvise is ignored.
 */
#include "dsp/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace qelp {

void adviseHugePages(void* p, size_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
  if (p == nullptr || bytes < 2 * kHugePage) return;
  // Begin rounds up and end rounds down, so no neighbouring memory is advised.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace qelp
