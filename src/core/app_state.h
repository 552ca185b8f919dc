// SPDX-License-Identifier: MIT
#pragma once
// The process-wide working data: the sample buffer, the sample rate, the meter
// value, the sheet parameters and the pending-operation flags.
//
// Scalars that the render or MIDI thread touches are atomics, read and written
// whole. The sample buffer is the BufferPublisher: readers on the main thread
// use `buffer.current()`, the render thread a ReadGuard, and every change goes
// through `buffer.replace()`.
//
// The player record lives with the player (playback/buffer_player.h), which
// holds a reference to this state; the revert snapshot lives with whoever owns
// the commands (the window's delegate, qelp-batch).

#include <atomic>
#include <cstdint>

#include "core/audio_format.h"
#include "core/buffer_publisher.h"
#include "core/filter_history.h"

namespace qelp {

struct AppState {
  BufferPublisher buffer;  // fBuffer / fBuffersize
  double R = 0.0;          // the sample rate of the whole run, Hz
  AudioStreamBasicDescription streamFormat{};
  std::atomic<float> value{0.0f};  // meter value
  std::atomic<int64_t> totalFrames{0};
  int32_t versionMinor = 0;

  bool doResampling = false;
  bool doAM = false;
  bool doFM = false;
  float rvalue = 0.0f;
  float amcfvalue = 0.0f;
  float amindexvalue = 0.0f;
  float fmcfvalue = 0.0f;
  float fmindexvalue = 0.0f;

  std::atomic<bool> omni{false};
  std::atomic<uint8_t> channel{0};

  // The sideband transformer's history (dsp/hilbert.h's HilbertHistory).
  FilterHistory513 hilbert_xv{};

  BufferView current() const { return buffer.current(); }
  int64_t fBuffersize() const { return buffer.current().fBuffersize; }
};

// The render call stores the meter value and the frame count, and the MIDI
// threads read the channel filter: none of them may fall back to a lock.
static_assert(decltype(AppState::value)::is_always_lock_free);
static_assert(decltype(AppState::totalFrames)::is_always_lock_free);
static_assert(decltype(AppState::omni)::is_always_lock_free);
static_assert(decltype(AppState::channel)::is_always_lock_free);

}  // namespace qelp
