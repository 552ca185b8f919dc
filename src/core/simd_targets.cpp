// SPDX-License-Identifier: MIT
#include "core/simd_targets.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cctype>

namespace qelp::simd {

// Reports which Highway targets can run and which one dispatch picks, and lets a ScopedTarget
// override that choice while it lives. The override is state inside Highway, so runnableTargets()
// and currentTarget() see it too.
std::vector<int64_t> runnableTargets() {
  // Lower bits are better targets, so the list is best first.
  return hwy::SupportedAndGeneratedTargets();
}

int64_t currentTarget() {
  const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
  // Keeps only the lowest set bit, the best target: binary 1100 gives 0100.
  return targets & -targets;
}

const char* targetName(int64_t target) {
  return hwy::TargetName(target);
}

std::optional<int64_t> runnableTargetNamed(std::string_view name) {
  for (const int64_t target : runnableTargets()) {
    const std::string_view candidate = targetName(target);
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; i++) {
      same = std::toupper(static_cast<unsigned char>(name[i])) ==
             std::toupper(static_cast<unsigned char>(candidate[i]));
    }
    if (same) return target;
  }
  return std::nullopt;
}

ScopedTarget::ScopedTarget(int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
}

ScopedTarget::~ScopedTarget() {
  // Zero lifts the override altogether; it does not bring back one set by an enclosing
  // ScopedTarget.
  hwy::SetSupportedTargetsForTest(0);
}

std::string highwayVersion() {
  return std::to_string(HWY_MAJOR) + "." + std::to_string(HWY_MINOR) + "." +
         std::to_string(HWY_PATCH);
}

}  // namespace qelp::simd
