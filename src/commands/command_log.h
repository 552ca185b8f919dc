// SPDX-License-Identifier: MIT
#pragma once
// The diagnostic lines a command writes before it computes (main thread, as
// every log line).

#include <cstdint>

#include "commands/command_params.h"

namespace qelp {

void logCommandStart(const Command& params, int64_t length, double R);

}  // namespace qelp
