// SPDX-License-Identifier: MIT
#pragma once
// An entry that was held to its range: the entry's name and the value used,
// as it is written back into its field and named in the status line.

#include <string>

namespace qelp {

struct HeldEntry {
  std::string entry;
  double value;
};

}  // namespace qelp
