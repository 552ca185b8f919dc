#pragma once
// Diagnostic lines. They are not an interface: the window sends them to
// standard error, qelp-batch only with --verbose, and the tests may capture
// them. Main thread only; the render thread sends its lines through its
// request queue instead.

#include <functional>
#include <string_view>

namespace qelp {

using LogSink = std::function<void(std::string_view text)>;

// Replaces the sink; an empty sink discards every line (the default).
void setLogSink(LogSink sink);

// printf-style; the text is passed on exactly as formatted (no line end added).
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A sink that writes to standard error.
LogSink stderrLogSink();

}  // namespace qelp
