// SPDX-License-Identifier: MIT
#pragma once
// The readers take paths, so each fuzz input is written to a file in a
// scratch directory made once per process and removed at exit.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelp::fuzz {

// Writes the input to `name` inside the scratch directory and returns its path.
std::string writeInput(const std::string& name, const uint8_t* data, size_t size);

}  // namespace qelp::fuzz
