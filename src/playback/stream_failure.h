// SPDX-License-Identifier: MIT
#pragma once
// The shared half of the stream failure reports of rtaudio_calls_5.cpp and
// rtaudio_calls_6.cpp: the hook of the open stream and the first failure's
// text, both written without a lock or an allocation, since RtAudio reports
// from its render thread as well.

#include <atomic>
#include <cstddef>
#include <string_view>

#include "playback/rtaudio_calls.h"

namespace qelp::rtaudio {

class StreamFailure {
 public:
  // Main thread, while no stream runs.
  void arm(StreamFailureHook hook, void* user) {
    hook_.store(hook, std::memory_order_relaxed);
    user_.store(user, std::memory_order_relaxed);
    text_[0] = '\0';
    written_.store(false, std::memory_order_release);
    claimed_.store(false, std::memory_order_release);
  }
  // Any thread: the first report keeps its text, every report calls the hook.
  void report(std::string_view text) {
    if (!claimed_.exchange(true, std::memory_order_acq_rel)) {
      const size_t n = text.size() < sizeof text_ - 1 ? text.size() : sizeof text_ - 1;
      for (size_t i = 0; i < n; ++i) text_[i] = text[i];
      text_[n] = '\0';
      written_.store(true, std::memory_order_release);
    }
    if (StreamFailureHook hook = hook_.load(std::memory_order_relaxed)) {
      hook(user_.load(std::memory_order_relaxed));
    }
  }
  const char* text() const { return written_.load(std::memory_order_acquire) ? text_ : ""; }

 private:
  std::atomic<StreamFailureHook> hook_{nullptr};
  std::atomic<void*> user_{nullptr};
  std::atomic<bool> claimed_{false};
  std::atomic<bool> written_{false};
  char text_[256] = {};
  // RtAudio reports from its render thread too: no lock behind these.
  static_assert(std::atomic<StreamFailureHook>::is_always_lock_free);
  static_assert(std::atomic<void*>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// A report that means the stream no longer reaches the sound server or the
// device. ALSA's underrun is recovered by RtAudio and is no such report.
inline bool meansDeviceGone(std::string_view text) {
  return text.find("write error") != std::string_view::npos &&
         text.find("underrun") == std::string_view::npos;
}

}  // namespace qelp::rtaudio
