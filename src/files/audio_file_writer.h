// SPDX-License-Identifier: MIT
#pragma once
// CAF (little-endian floats) and AIFF-C (big-endian floats) output, mono, at
// the run's rate.

#include <cstdint>
#include <span>
#include <string>

#include "core/audio_format.h"
#include "core/op_result.h"

namespace qelp {

// Fills `format` for the extension ("caf"/"CAF" → 'caff', flags 41;
// "aif"/"AIF" → 'AIFC', flags 11). `fileType` is written only for a known
// extension.
void setFormat(AudioStreamBasicDescription& format, uint32_t& fileType,
               const std::string& extension, double rate);

// Writes `samples` (host order) to `path`, chosen by its extension. A regular
// file is written beside the target under a temporary name and renamed into
// place, so a failed save leaves an existing file untouched; a device or FIFO
// receives the finished file as a stream (files/replace_file.h). On failure
// the error says why: the system's words when the file cannot be opened or
// made ("Permission denied"), "Format error: " and the reason for what
// libsndfile or the name refuses, a full disk with the file's name and that
// the old one is kept, and "File writing error: " and the reason when the
// samples could not be written otherwise.
// Touches nothing shared but the log and the signal cleanup's slots, so it may
// run on a worker thread; `samples` must stay unchanged until it returns. One
// libsndfile open at a time: a failed open keeps its error in one global.
OpResult saveAsAudioFile(const std::string& path, std::span<const float> samples, double rate);

}  // namespace qelp
