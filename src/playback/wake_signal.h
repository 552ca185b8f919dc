// SPDX-License-Identifier: MIT
#pragma once
// Wakes the main thread when a thread other than the render thread has queued
// a request that must not wait for a polling timer (a MIDI Note On). An
// eventfd: notify() adds one to its counter, and the descriptor reads as
// readable until clear() empties it, so an event loop (a QSocketNotifier, a
// poll) waits on fd() and wakes at once. Several notifications before one
// clear() are one wake-up: the queues carry the requests themselves.
//
// notify() is one non-blocking write() of eight bytes; the render callback
// never calls it (it makes no system call), the MIDI thread does once per
// accepted Note On.

namespace qelp {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // -1 when the system gave no eventfd: then only a polling timer serves.
  int fd() const { return fd_; }
  void notify() const;
  void clear() const;

 private:
  int fd_ = -1;
};

}  // namespace qelp
