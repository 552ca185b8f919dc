// SPDX-License-Identifier: MIT
// Every float through the vector sinf of each target against the C library's
// sinf: one test per runnable target, skipped where there is no vector path or
// its self-check fails (it also runs where the self-check passes but sinfBlock
// does not take the path, two lanes being slower than sinf). Sanitised builds check every 4099th float; QELP_SINF_STRIDE
// sets another stride (for a slow emulator, say).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/simd_targets.h"
#include "dsp/sinf_block.h"

namespace qelp {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t kDefaultStride = 4099;
#else
constexpr uint64_t kDefaultStride = 1;
#endif

uint64_t stride() {
  const char* text = std::getenv("QELP_SINF_STRIDE");
  const uint64_t chosen = text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
  return chosen > 0 ? chosen : kDefaultStride;
}

class SinfEveryFloat : public ::testing::TestWithParam<int64_t> {};

TEST_P(SinfEveryFloat, MatchesTheLibrary) {
  const int64_t target = GetParam();
  const simd::ScopedTarget only(target);
  const std::optional<SinfRounding> rounding = sinfBlockRounding();
  if (!sinfBlockVectorOnly(SinfRounding::kSeparate, nullptr, nullptr, 0)) {
    GTEST_SKIP() << simd::targetName(target)
                 << ": no vector sinf on this target; sinfBlock calls sinf itself";
  }
  if (!rounding) {
    GTEST_SKIP() << simd::targetName(target)
                 << ": the self-check found this target's vector sinf rounding differently "
                    "from the C library's, so sinfBlock calls sinf itself here";
  }
  const uint64_t step = stride();
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<uint64_t> mismatches{0};
  std::atomic<uint32_t> firstBad{0};
  std::vector<std::thread> workers;
  constexpr uint64_t kBlock = 1 << 16;
  const uint64_t floats = ((uint64_t{1} << 32) + step - 1) / step;
  const uint64_t blocks = (floats + kBlock - 1) / kBlock;
  // The workers dispatch while `only` holds the target; nothing changes it
  // until they are joined.
  for (unsigned t = 0; t < threads; t++) {
    workers.emplace_back([&, t] {
      std::vector<float> in(kBlock), out(kBlock);
      for (uint64_t b = t; b < blocks; b += threads) {
        const uint64_t count = std::min(kBlock, floats - b * kBlock);
        for (uint64_t i = 0; i < count; i++) {
          const uint32_t bits = static_cast<uint32_t>((b * kBlock + i) * step);
          std::memcpy(&in[i], &bits, sizeof bits);
        }
        ASSERT_TRUE(sinfBlockVectorOnly(*rounding, in.data(), out.data(),
                                        static_cast<int64_t>(count)));
        for (uint64_t i = 0; i < count; i++) {
          const float expected = sinf(in[i]);
          if (std::isnan(expected) && std::isnan(out[i])) continue;
          if (std::memcmp(&expected, &out[i], sizeof expected) != 0) {
            mismatches++;
            uint32_t bits;
            std::memcpy(&bits, &in[i], sizeof bits);
            firstBad = bits;
          }
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(mismatches.load(), 0u)
      << simd::targetName(target) << ", " << floats << " floats checked; for example the float "
      << "with bits " << std::hex << firstBad.load();
}

INSTANTIATE_TEST_SUITE_P(Targets, SinfEveryFloat, ::testing::ValuesIn(simd::runnableTargets()),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                           return std::string(simd::targetName(info.param));
                         });

}  // namespace
}  // namespace qelp
