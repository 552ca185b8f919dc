// SPDX-License-Identifier: MIT
#pragma once
// The work of a command: from the sound it reads to a new block. Pure: it runs
// on any thread, reads only its arguments and touches no app state, so the
// window runs it on a worker while the render thread plays and the main
// thread paints.

#include <cstdint>
#include <span>
#include <string>

#include "commands/command_params.h"
#include "core/app_state.h"
#include "core/sample_block.h"
#include "core/work_control.h"
#include "dsp/hilbert.h"

namespace qelp {

enum class ComputeStatus {
  done,       // block holds the new sound
  refused,    // reason says why (out of memory, a spline that cannot be made)
  cancelled,  // the control's flag was set; there is no output
};

// The refusal of a result that is not finite everywhere: nothing changes.
inline const char* const kResultNotFinite =
    "The result would not be finite: these settings take the sound beyond 32-bit floats.";

struct Computed {
  ComputeStatus status = ComputeStatus::refused;
  std::string reason;  // refused: the text the user reads
  SampleBlock block;   // done: the new sound, in storage of its own
  // The single-sideband transformer's history after the run; the history
  // given, unchanged, for every other command and whenever not done.
  HilbertHistory history{};

  bool done() const { return status == ComputeStatus::done; }
};

// Computes the command on `input`, sampled at R, with parameters as a check
// passed them (Checked::params, verdict run). `history` is the sideband
// history to continue from, taken by value: a run that is cancelled or refused
// leaves the caller's own as it was. `input` must stay valid and unchanged
// for the whole call: nothing may be published until the result is
// committed. A revert computes nothing (refused).
Computed compute(std::span<const float> input, double R, const Command& params,
                 const HilbertHistory& history, const WorkControl& control = kNoControl);

}  // namespace qelp
