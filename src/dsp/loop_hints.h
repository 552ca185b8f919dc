// SPDX-License-Identifier: MIT
#pragma once
// Element-wise loops over blocks write each sample from the same sample of
// their inputs (which may be the output): no iteration depends on another,
// which the compiler cannot see through the pointers. Vectorising such a loop
// changes no operation and no order.

#if defined(__clang__)
#define QELP_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#else
#define QELP_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#endif
