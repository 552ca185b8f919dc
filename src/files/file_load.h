// SPDX-License-Identifier: MIT
#pragma once
// What a reader hands to the open command before anything is published: its
// status text and, when the file was read, the new block (its size the sample
// count, with the 1024 spare zero samples behind it), and what the user is
// told: why nothing was loaded, or what to know about a load that went
// through. A reader shows nothing itself and keeps no state of its own, so a
// load may run on any thread; whoever publishes the block raises the alert.

#include <optional>
#include <string>
#include <utility>

#include "core/sample_block.h"

namespace qelp {

struct FileLoad {
  std::string status;
  std::optional<SampleBlock> block;  // nullopt: the published buffer stays
  // Why the file was not loaded ("Is a directory", "truncated: ...", "not
  // enough memory for N samples", ...); empty when it was.
  std::string reason;
  // The message of the critical alert a refusal raises ("QELP CAN'T READ THE
  // FILE:\n<name>", or the out-of-memory text), `reason` its informative
  // text; empty when the user is not to be alerted (a raw file that could not
  // be read only says why in the status line).
  std::string alert;
  // Said about a load that went through (trailing bytes left out); may be empty.
  std::string warning;
  // An audio file's rate as stored; 0 for raw samples.
  double rate = 0.0;

  static FileLoad refused(std::string status, std::string why, std::string alert = {}) {
    FileLoad load;
    load.status = std::move(status);
    load.reason = std::move(why);
    load.alert = std::move(alert);
    return load;
  }
  static FileLoad loaded(std::string status, SampleBlock samples) {
    FileLoad load;
    load.status = std::move(status);
    load.block = std::move(samples);
    return load;
  }
};

// Which rate an audio file must have.
enum class RunRate {
  Fixed,     // the run's rate, app.R
  FromFile,  // any rate the run may have: the file's own rate becomes the run's
};

}  // namespace qelp
