#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace qelp {
namespace {
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

void setLogSink(LogSink s) { sink() = std::move(s); }

void logf(const char* format, ...) {
  LogSink& s = sink();
  if (!s) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    s(text);
  }
  va_end(args);
}

LogSink stderrLogSink() {
  return [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace qelp
