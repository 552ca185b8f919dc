#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace qelp {
namespace {

struct InstalledSink {
  LogSink sink;
  LogLevel minimum = LogLevel::kDebug;
};

InstalledSink& installed() {
  static InstalledSink s;
  return s;
}

void logAt(LogLevel level, const char* format, va_list args) {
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
  installed() = InstalledSink{std::move(sink), minimum};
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
