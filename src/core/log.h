// SPDX-License-Identifier: MIT
#pragma once
// Diagnostic lines. They are not an interface: the window sends them to
// standard error, qelp-batch only with --verbose, and the tests may capture
// them. Any thread but the render thread, which sends its lines through its
// request queue instead: the sink takes one line at a time, under a lock, so
// a sink must not log itself.
//
// A line is either debug chatter (logf: what a developer follows) or info
// (logInfo: the few lines a user may want in normal use). The sink is
// installed with the lowest level it takes, so the window can stay quiet
// unless asked to talk while qelp-batch -v keeps every line.

#include <functional>
#include <string_view>

namespace qelp {

using LogSink = std::function<void(std::string_view text)>;

enum class LogLevel { kDebug, kInfo };

// Replaces the sink; an empty sink discards every line (the default). Lines
// below `minimum` are dropped before they are formatted.
void setLogSink(LogSink sink, LogLevel minimum = LogLevel::kDebug);

// printf-style; the text is passed on exactly as formatted (no line end
// added). logf writes at debug level, logInfo at info level.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A sink that writes to standard error.
LogSink stderrLogSink();

}  // namespace qelp
