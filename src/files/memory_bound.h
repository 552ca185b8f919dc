// SPDX-License-Identifier: MIT
#pragma once
// How many bytes a load may hold: the physical memory that is free now, so
// that an endless stream (a character device, a pipe that never closes) ends
// with "not enough memory" instead of pushing the machine into swap or the
// out-of-memory killer.

#include <cstdint>
#include <optional>

namespace qelp {

// MemAvailable from /proc/meminfo, or the free pages sysconf reports when
// that cannot be read; the lowered bound when one is set.
uint64_t loadMemoryBound();

// Lowers the bound (tests); nullopt goes back to the free memory.
void setLoadMemoryBoundForTests(std::optional<uint64_t> bytes);

}  // namespace qelp
