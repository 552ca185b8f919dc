// SPDX-License-Identifier: MIT
#pragma once
// CAF / AIFF-C input: mono 32-bit float linear PCM at the run's rate, either
// byte order, from a file or from a stream (a FIFO, a pipe). Anything else,
// and a file whose header promises more than its bytes hold or nothing at
// all, is refused: openSoundFile raises PostError, the reason as the alert's
// informative text, and the buffer stays. readSoundFile only says so, so
// that it can run on a worker thread.

#include <string>

#include "core/app_state.h"
#include "core/work_control.h"
#include "files/file_load.h"

namespace qelp {

// Returns "OK" when the samples were loaded and published, "KO" when the file
// was refused (the alert has been shown).
const char* openSoundFile(AppState& app, const std::string& path);

// openSoundFile without the publication and without the alert: on "OK" the
// block holds the samples (every value that is not a finite number loaded as
// 0.0) and `rate` the file's rate; on "KO" there is no block, `alert` holds
// the alert's message and `reason` says why. The path is opened once.
// Touches no shared state but the log: safe on any thread, one load at a
// time (libsndfile keeps the error of a failed open in one global).
// `cancel` stops the read of a stream (a FIFO, a pipe) into memory; a
// cancelled load has no block and no alert.
FileLoad readSoundFile(const std::string& path, double runRateHz,
                       const AudioStreamBasicDescription& streamFormat,
                       RunRate runRate = RunRate::Fixed, const CancelToken* cancel = nullptr);

// The same with app.R (unless the rate is FromFile) and app.streamFormat.
FileLoad readSoundFile(const AppState& app, const std::string& path,
                       RunRate runRate = RunRate::Fixed);

// The refusal text: "QELP CAN'T READ THE FILE:\n" and the last path component
// as a file URL shows it (percent escapes kept), cut to 511 characters.
std::string refusalMessage(const std::string& path);

// A rate as the messages print it: "48000", "48000.25", "nan", "1e+300".
std::string formatRate(double rate);

}  // namespace qelp
