// SPDX-License-Identifier: MIT
#pragma once
#include <cstdio>
#include <span>
#include <string>

#include "core/op_result.h"

namespace qelp::batch {

// Writes the samples as raw host-order 32-bit floats to `out`.
OpResult writeRawSamples(std::FILE* out, std::span<const float> samples);

// Writes them to `path`: a regular file through a temporary file beside it,
// renamed into place so a failed write never damages an existing file; a
// device or FIFO directly (files/replace_file.h).
OpResult writeRawFile(const std::string& path, std::span<const float> samples);

}  // namespace qelp::batch
