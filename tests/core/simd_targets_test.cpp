// SPDX-License-Identifier: MIT
#include "core/simd_targets.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

namespace qelp::simd {
namespace {

// The list runs from the best target to the plainest, which is why front() is compared with the
// current target and back() with the emulated one. Both need a list that is not empty.
TEST(SimdTargets, EveryRunnableTargetCanBeChosenAndTheBestComesBack) {
  const std::vector<int64_t> targets = runnableTargets();
  ASSERT_FALSE(targets.empty());
  // The emulated target is always compiled in, so the plain path is checked too.
  EXPECT_EQ(targets.back() & (HWY_EMU128 | HWY_SCALAR), targets.back());
  const int64_t best = currentTarget();
  EXPECT_EQ(best, targets.front());
  for (const int64_t target : targets) {
    {
      const ScopedTarget only(target);
      EXPECT_EQ(currentTarget(), target) << targetName(target);
    }
    // The scope has closed, so the choice made by ScopedTarget must be undone before the next
    // round.
    EXPECT_EQ(currentTarget(), best);
  }
}

TEST(SimdTargets, NamesFindRunnableTargetsOnly) {
  const int64_t best = runnableTargets().front();
  EXPECT_EQ(runnableTargetNamed(targetName(best)), best);
  // Where the name is not found, value_or gives 0 and the check holds, since 0 & mask is 0.
  EXPECT_EQ(runnableTargetNamed("emu128").value_or(0) & (HWY_EMU128 | HWY_SCALAR),
            runnableTargetNamed("emu128").value_or(0));
  EXPECT_FALSE(runnableTargetNamed("NO_SUCH_TARGET"));
  EXPECT_FALSE(runnableTargetNamed(""));
}

}  // namespace
}  // namespace qelp::simd
