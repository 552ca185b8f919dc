#include "files/large_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace qelp {

namespace {
// Below this a block does not span whole huge pages worth the advice.
constexpr size_t kMinimumBytes = size_t{8} << 20;
constexpr uintptr_t kPage = 4096;
}  // namespace

void adviseHugePages(std::span<float> block) {
#ifdef MADV_HUGEPAGE
  if (block.size_bytes() < kMinimumBytes) return;
  const auto begin = reinterpret_cast<uintptr_t>(block.data());
  const uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (begin + block.size_bytes()) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
#endif
}

}  // namespace qelp
