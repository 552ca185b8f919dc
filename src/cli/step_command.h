// SPDX-License-Identifier: MIT
#pragma once
// The command a qelp-batch step runs, with the parameters as typed.

#include <optional>

#include "cli/batch_plan.h"
#include "commands/command_params.h"

namespace qelp::batch {

// nullopt for a step that is no command on the sound (play, info).
std::optional<Command> commandOf(const Step& step);

}  // namespace qelp::batch
