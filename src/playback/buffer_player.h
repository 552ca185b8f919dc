// SPDX-License-Identifier: MIT
#pragma once
// The player record: where playback stands and how the render thread and the
// main thread hand it over.
//
// Play states: 0 idle, 1 fade-in, 2 playing, 3 fade-out.
//
// Who writes what:
// - The start request (main thread) writes framePosition, idleCycles,
//   isPlaying, playState and the total frame count while holding `renderLock`.
//   The render thread holds the same lock, taken with a try that never waits,
//   for the whole of each render call, so a call sees either the complete
//   start or none of it, and its own updates never overwrite a start. A call
//   that finds the lock taken plays silence and changes nothing.
// - The stop request (main thread) only moves playState to 3, by
//   compare-and-set, and the render thread moves playState on by
//   compare-and-set against the state it rendered the call in, so a stop
//   stored during a call is kept and takes effect on the next call.
// - rmsMode is written by the main thread and read once per call.

#include <atomic>
#include <cstdint>

namespace qelp {

class OutputUnit;

enum PlayState : int32_t { kIdle = 0, kFadeIn = 1, kPlaying = 2, kFadeOut = 3 };

struct BufferPlayer {
  OutputUnit* outputUnit = nullptr;  // null until start-up opens the unit
  std::atomic<double> framePosition{0.0};
  std::atomic<int32_t> playState{kIdle};
  std::atomic<bool> isPlaying{false};
  std::atomic<bool> rmsMode{false};
  std::atomic<int32_t> idleCycles{0};
  // The number of MIDI input ports opened (one per MIDI system that took the
  // client).
  uint32_t midiInputPort = 0;

  // Held by the render thread for one call (try only) and by the start
  // request while it writes.
  std::atomic<bool> renderLock{false};

  bool tryLockRender() { return !renderLock.exchange(true, std::memory_order_acquire); }
  void unlockRender() { renderLock.store(false, std::memory_order_release); }
};

// The render call reads and writes all of these: none may fall back to a
// lock.
static_assert(decltype(BufferPlayer::framePosition)::is_always_lock_free);
static_assert(decltype(BufferPlayer::playState)::is_always_lock_free);
static_assert(decltype(BufferPlayer::isPlaying)::is_always_lock_free);
static_assert(decltype(BufferPlayer::rmsMode)::is_always_lock_free);
static_assert(decltype(BufferPlayer::idleCycles)::is_always_lock_free);
static_assert(decltype(BufferPlayer::renderLock)::is_always_lock_free);

}  // namespace qelp
