// SPDX-License-Identifier: MIT
#pragma once
// Large fresh arrays cost more to fault in page by page than to fill: asking
// for transparent huge pages before the first write saves most of the page
// faults (and most of the work of freeing the array later). Advice only:
// nothing changes when the system says no.

#include <cstddef>
#include <span>

namespace qelp {

// Advises the kernel to back the 2 MiB-aligned part of [p, p + bytes) with huge
// pages. Only worth it (and only done) for arrays of several MiB not yet
// written; a no-op where the kernel does not support it.
void adviseHugePages(void* p, size_t bytes);

template <typename T>
void adviseHugePages(std::span<T> block) {
  adviseHugePages(static_cast<void*>(block.data()), block.size_bytes());
}

}  // namespace qelp
