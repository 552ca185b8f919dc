// SPDX-License-Identifier: MIT
#pragma once
// Arrays from malloc/calloc owned by a unique_ptr. The sample buffers and the
// kernels' working arrays come from calloc (fresh zero pages for large ones,
// no separate clearing pass) and are released with free.

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>

namespace qelp {

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

template <typename T>
using MallocArray = std::unique_ptr<T[], FreeDeleter>;

// `count` zero-filled elements (at least one is allocated, so that an empty
// array is still distinct from a failed one); null when memory is short.
template <typename T>
MallocArray<T> zeroedArray(size_t count) {
  if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  return MallocArray<T>(static_cast<T*>(std::calloc(count > 0 ? count : 1, sizeof(T))));
}

}  // namespace qelp
