// SPDX-License-Identifier: MIT
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace qelp {
namespace {

struct InstalledSink {
  LogSink sink;
  LogLevel minimum = LogLevel::kDebug;
};

// Held while the sink is replaced and while it takes a line: a line from a
// worker is never cut into another, and never handed to a sink being
// destroyed.
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

InstalledSink& installed() {
  static InstalledSink s;
  return s;
}

void logAt(LogLevel level, const char* format, va_list args) {
  const std::lock_guard lock(sinkMutex());
  const InstalledSink& s = installed();
  if (!s.sink || level < s.minimum) return;
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    s.sink(text);
  }
}

}  // namespace

void setLogSink(LogSink sink, LogLevel minimum) {
  InstalledSink replaced{std::move(sink), minimum};
  {
    const std::lock_guard lock(sinkMutex());
    std::swap(installed(), replaced);
  }
  // The old sink (and whatever it captured) goes after the lock is released.
}

void logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logAt(LogLevel::kDebug, format, args);
  va_end(args);
}

void logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logAt(LogLevel::kInfo, format, args);
  va_end(args);
}

LogSink stderrLogSink() {
  return [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace qelp
