// SPDX-License-Identifier: MIT
// Times sinfBlock against a plain loop of sinf on each runnable instruction
// set, for the argument ranges the kernels meet, in one run.
//
//   bench_sinf [samples]   (default 1,000,000)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/simd_targets.h"
#include "dsp/sinf_block.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fastest of five runs: other work on a shared machine only adds time.
double bestSeconds(const std::function<void()>& run) {
  double best = 1e300;
  for (int t = 0; t < 5; t++) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

struct Range {
  const char* name;
  float step;  // argument i is i * step, alternating in sign
};

}  // namespace

int main(int argc, char** argv) {
  const int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
  // Below π/4, below 120, and the phases of a long modulation (up to 10^5
  // and beyond for a million samples).
  const Range ranges[] = {{"|x| < 0.75", 0.7f / static_cast<float>(n)},
                          {"|x| < 120", 119.0f / static_cast<float>(n)},
                          {"phases n*omega", 0.13f}};
  std::printf("%lld arguments; time of sinfBlock and of the vector path alone, as a share of a "
              "plain sinf loop\n",
              static_cast<long long>(n));
  std::vector<float> in(static_cast<size_t>(n)), plain(in.size()), block(in.size());
  for (const int64_t target : qelp::simd::runnableTargets()) {
    const qelp::simd::ScopedTarget only(target);
    const auto rounding = qelp::sinfBlockRounding();
    const char* match = !rounding                                   ? "does not match"
                        : *rounding == qelp::SinfRounding::kFused ? "matches (fused)"
                                                                    : "matches (separate)";
    std::printf("%-7s vector path %s the C library, sinfBlock takes %s\n",
                qelp::simd::targetName(target), match,
                qelp::sinfBlockIsVectorised() ? "it" : "sinf itself");
    const qelp::SinfRounding vectorRounding = rounding.value_or(qelp::SinfRounding::kSeparate);
    for (const Range& range : ranges) {
      for (int64_t i = 0; i < n; i++) {
        const float x = static_cast<float>(i) * range.step;
        in[static_cast<size_t>(i)] = (i & 1) ? -x : x;
      }
      const double reference = bestSeconds([&] {
        for (int64_t i = 0; i < n; i++) plain[static_cast<size_t>(i)] = sinf(in[static_cast<size_t>(i)]);
      });
      const double ours = bestSeconds([&] { qelp::sinfBlock(in.data(), block.data(), n); });
      const bool same = std::memcmp(plain.data(), block.data(), in.size() * sizeof(float)) == 0;
      bool hasVector = true;
      const double vector = bestSeconds([&] {
        hasVector = qelp::sinfBlockVectorOnly(vectorRounding, in.data(), block.data(), n);
      });
      std::printf("  %-15s sinf %6.2f ns  sinfBlock %5.2f (%s)", range.name,
                  1e9 * reference / static_cast<double>(n), ours / reference,
                  same ? "same bits" : "DIFFERENT");
      if (hasVector) {
        std::printf("  vector path alone %5.2f", vector / reference);
      }
      std::printf("\n");
    }
  }
}
