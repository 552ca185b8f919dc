// SPDX-License-Identifier: MIT
#pragma once
// Raw sample files: headerless 32-bit floats, host order or byte-reversed.

#include <cstdint>
#include <cstdio>
#include <span>

#include "core/app_state.h"
#include "core/work_control.h"
#include "files/file_load.h"
#include "files/input_source.h"

namespace qelp {

// Spare zero samples behind every freshly loaded buffer.
inline constexpr int64_t kLoadSpareSamples = 1024;

// Loads the file at `path` (UTF-8; "-" is standard input) into the buffer.
// A pipe, FIFO or device is read to its end, within loadMemoryBound().
// Returns the file label (its first line, at most 999 bytes, as read before
// any swapping), "No text", "size_error" or "error". A file that cannot be
// opened or read, or holds fewer than 4 bytes, leaves the previous buffer as
// it was. Every sample that is not a finite number is loaded as 0.0. The
// returned text stays valid until the next call. Main thread.
const char* openFile(AppState& app, const char* path, bool swap);

// openFile without the publication: the samples read, for the caller to
// finish and publish. Same status texts and diagnostic lines; `reason` says
// why nothing was read, `warning` names 1 to 3 trailing bytes left out.
// Touches no shared state but the log: safe on any thread.
// `cancel` stops the read of a stream into memory (status "error", reason
// "cancelled").
FileLoad readRawFile(const char* path, bool swap, const CancelToken* cancel = nullptr);

// readRawFile on an input already open (whose bytes another reader may have
// looked at first); `path` names it in the diagnostic lines.
FileLoad readRawInput(InputSource& input, const char* path, bool swap);

// What readRawFile gives for an input that could not be opened or read.
FileLoad refusedRawFile(std::string reason);

// Number of whole 4-byte values in an open file, 0 when file is null or its
// size cannot be found. Leaves the file positioned at its start.
uint64_t getSize(std::FILE* file, const char* path);

// 0.0 for a value that is not a finite number (NaN or an infinity), the value
// otherwise.
float stripeNaN(float x);

// The float with its four bytes in reverse order.
float CASwapFloat32BigToHost(float x);
float CASwapFloat32HostToBig(float x);

// Peak search and scaling to a peak of 1/1.1 when the peak reaches 1.0 or when
// alwaysScale is set. *peak receives the peak before scaling. A silent buffer
// is left unchanged.
void normalize(float* samples, int64_t count, float* peak, bool alwaysScale);

}  // namespace qelp
