// SPDX-License-Identifier: MIT
#pragma once
// Keeps the pages the render thread touches in memory, so that a render call
// never waits for a page to come back from swap. mlockall(MCL_CURRENT) locks
// every page mapped now, reserved or not, so it is tried only when the whole
// mapped size fits within RLIMIT_MEMLOCK (never beyond it, even where the
// process could: a sanitizer's shadow or a thread arena would be made
// resident); otherwise only `record` (the player's own storage: its state and
// request queues) is locked. Never a failure: one log line says what could not
// be locked, and the program runs as before.

#include <cstddef>

namespace qelp {

void lockProcessMemoryOnce(const void* record, size_t bytes);

}  // namespace qelp
