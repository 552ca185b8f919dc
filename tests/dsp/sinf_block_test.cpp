#include "dsp/sinf_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace qelp {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t kStride = 4099;  // sanitised builds check a sample of the inputs
#else
constexpr uint64_t kStride = 1;
#endif

// Every float (or, under a sanitizer, every 4099th) against the C library.
TEST(SinfBlock, MatchesTheLibraryOnEveryFloat) {
  if (!sinfBlockIsVectorised()) GTEST_SKIP() << "no vector path on this machine";
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<uint64_t> mismatches{0};
  std::atomic<uint64_t> firstBad{~uint64_t{0}};
  std::vector<std::thread> workers;
  constexpr uint64_t kBlock = 1 << 16;
  const uint64_t blocks = (uint64_t{1} << 32) / (kBlock * kStride) + 1;
  for (unsigned t = 0; t < threads; t++) {
    workers.emplace_back([&, t] {
      std::vector<float> in(kBlock), out(kBlock);
      for (uint64_t b = t; b < blocks; b += threads) {
        for (uint64_t i = 0; i < kBlock; i++) {
          const uint32_t bits = static_cast<uint32_t>((b * kBlock + i) * kStride);
          std::memcpy(&in[i], &bits, sizeof bits);
        }
        sinfBlockVectorOnly(in.data(), out.data(), kBlock);
        for (uint64_t i = 0; i < kBlock; i++) {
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
      << "for example the float with bits " << std::hex << firstBad.load();
}

TEST(SinfBlock, AnyLengthAndInPlace) {
  for (int64_t count : {0, 1, 7, 8, 9, 100}) {
    std::vector<float> in(static_cast<size_t>(count)), out(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; i++)
      in[static_cast<size_t>(i)] = 0.37f * static_cast<float>(i * i) - 3.0f;
    in.push_back(INFINITY);
    out.push_back(0.0f);
    sinfBlock(in.data(), out.data(), count);
    for (int64_t i = 0; i < count; i++)
      EXPECT_EQ(out[static_cast<size_t>(i)], sinf(in[static_cast<size_t>(i)]));
    EXPECT_EQ(out.back(), 0.0f);  // nothing past count is written
    std::vector<float> inPlace = in;
    sinfBlock(inPlace.data(), inPlace.data(), count);
    for (int64_t i = 0; i < count; i++)
      EXPECT_EQ(inPlace[static_cast<size_t>(i)], out[static_cast<size_t>(i)]);
  }
}

}  // namespace
}  // namespace qelp
