// SPDX-License-Identifier: MIT
#pragma once
// A command line written as one string, split at single spaces into the
// words the shell would pass: the plans in these tests have no quoting.

#include <string>
#include <vector>

namespace qelp::batch {

inline std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = line.find(' ', at);
    out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace qelp::batch
