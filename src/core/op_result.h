// SPDX-License-Identifier: MIT
#pragma once
// Outcome of an operation that may refuse to run: empty `error` when it ran.

#include <string>
#include <utility>

namespace qelp {

struct OpResult {
  std::string error;

  static OpResult done() { return {}; }
  static OpResult refused(std::string why) { return {std::move(why)}; }
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

inline const char* const kOutOfMemory = "Not enough memory for this operation.";

}  // namespace qelp
