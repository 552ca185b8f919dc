// SPDX-License-Identifier: MIT
#include "playback/library_messages.h"

#include <jack/jack.h>

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "core/log.h"

namespace qelp {
namespace {

// Collects characters up to a line end, then logs the line; blank lines,
// which RtAudio puts around its messages, are dropped. Several threads may
// write: each piece is added under the lock.
class LineToLog final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::lock_guard lock(mutex_);
    for (std::streamsize i = 0; i < n; ++i) {
      if (s[i] != '\n') {
        line_.push_back(s[i]);
        continue;
      }
      if (!line_.empty()) logf("%s\n", line_.c_str());
      line_.clear();
    }
    return n;
  }

 private:
  std::mutex mutex_;
  std::string line_;
};

// libjack prints its errors and notes on standard error ("Cannot connect to
// server socket" whenever no server runs, which is a normal answer here).
void jackMessage(const char* text) {
  logf("JACK: %s\n", text);
}

}  // namespace

void sendLibraryMessagesToLog() {
  jack_set_error_function(&jackMessage);
  jack_set_info_function(&jackMessage);
  // Never destroyed: library threads may write until the process ends.
  static LineToLog* const buffer = [] {
    auto* b = new LineToLog;
    std::cerr.rdbuf(b);
    return b;
  }();
  (void)buffer;
}

}  // namespace qelp
