#pragma once
// What a reader hands to the open command before anything is published: its
// status text and, when the file was read, the new block (its size the sample
// count, with the 1024 spare zero samples behind it).

#include <optional>

#include "core/sample_block.h"

namespace qelp {

struct FileLoad {
  const char* status = "";
  std::optional<SampleBlock> block;  // nullopt: the published buffer stays
};

}  // namespace qelp
