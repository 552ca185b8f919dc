#pragma once
// What a reader hands to the open command before anything is published: its
// status text and, when the file was read, the new block (its size the sample
// count, with the 1024 spare zero samples behind it), and what the user is
// told: why nothing was loaded, or what to know about a load that went
// through.

#include <optional>
#include <string>
#include <utility>

#include "core/sample_block.h"

namespace qelp {

struct FileLoad {
  const char* status = "";
  std::optional<SampleBlock> block;  // nullopt: the published buffer stays
  // Why the file was not loaded ("Is a directory", "truncated: ...", "not
  // enough memory for N samples", ...); empty when it was.
  std::string reason;
  // Said about a load that went through (trailing bytes left out); may be empty.
  std::string warning;
  // An audio file's rate as stored; 0 for raw samples.
  double rate = 0.0;

  static FileLoad refused(const char* status, std::string why) {
    FileLoad load;
    load.status = status;
    load.reason = std::move(why);
    return load;
  }
  static FileLoad loaded(const char* status, SampleBlock samples) {
    FileLoad load;
    load.status = status;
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
