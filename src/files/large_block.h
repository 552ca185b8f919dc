#pragma once
// Large sample blocks are filled right after allocation; asking for huge
// pages first saves most of the page faults (and most of the work of freeing
// the block later). Advice only: nothing changes when the system says no.

#include <span>

namespace qelp {

void adviseHugePages(std::span<float> block);

}  // namespace qelp
