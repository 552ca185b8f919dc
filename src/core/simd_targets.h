// SPDX-License-Identifier: MIT
#pragma once
// The vector instruction sets this build carries and this processor runs.
//
// Vector kernels are compiled once per instruction set (Highway's targets:
// the emulated 128-bit one, SSSE3, SSE4, AVX2, AVX-512 on x86-64; NEON and SVE
// on arm64) and the best one the processor runs is chosen at run time. Tests
// and benchmarks use this to run every path on one machine: a ScopedTarget
// makes dispatch choose the narrower one while it lives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelp::simd {

// Highway's target bits, best first, that are compiled in and run here.
std::vector<int64_t> runnableTargets();

// The target dispatch chooses now.
int64_t currentTarget();

// "AVX2", "SSE4", "EMU128", ...
const char* targetName(int64_t target);

// The version of Highway this program was built with, "1.0.3".
std::string highwayVersion();

// The runnable target of that name (case-insensitive), if any.
std::optional<int64_t> runnableTargetNamed(std::string_view name);

// While alive, dispatch chooses `target` (one of runnableTargets()).
// Not for concurrent use: one at a time, on the thread that dispatches.
class ScopedTarget {
 public:
  explicit ScopedTarget(int64_t target);
  ~ScopedTarget();
  ScopedTarget(const ScopedTarget&) = delete;
  ScopedTarget& operator=(const ScopedTarget&) = delete;
};

}  // namespace qelp::simd
