// SPDX-License-Identifier: MIT
#pragma once
// The play step of qelp-batch: plays the buffer as the play button does and
// waits until the player is idle again.

#include <optional>

#include "core/app_state.h"
#include "core/op_result.h"
#include "playback/playback.h"

namespace qelp {

// Plays from the first frame; with `seconds`, requests the fade-out after that
// long. Runs the player's requests meanwhile (diagnostic lines go to the log;
// the meter and title requests have no one to show them). Returns once the
// fade-out and the idle calls are done and the unit has stopped, or when the
// buffer has run out. Refused when the buffer is empty or the output did not
// start.
OpResult playAndWait(AppState& app, Playback& playback, std::optional<double> seconds);

}  // namespace qelp
