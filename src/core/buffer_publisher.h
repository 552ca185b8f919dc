// SPDX-License-Identifier: MIT
#pragma once
// The one sample buffer, shared between the main thread and the render thread.
//
// The main thread never changes samples that the render thread may be reading:
// every change (a load, a resample, a revert, and the operations that rewrite
// the buffer) prepares a complete new block and publishes it here. The render
// thread takes a ReadGuard for the length of one render call; it sees a
// consistent (fBuffer, fBuffersize) pair and never waits.
//
// Reclamation is epoch based. The reader bumps `readerEpoch_` to an odd value
// on entry and to an even value on exit. After swapping the published block,
// the publisher reads the epoch: if it is odd, a render call that may have
// loaded the old pointer is still running, and the publisher waits (on the
// main thread, at most one render call) until the epoch moves on. Only then is
// the old block handed back to the caller, who may free or reuse it.
//
// One render thread at a time may read; any number of publishes may happen,
// all from one thread (the main thread).

#include <atomic>
#include <cstdint>

#include "core/sample_block.h"

namespace qelp {

// What a reader sees: the samples and their count, always a consistent pair.
struct BufferView {
  const float* fBuffer = nullptr;
  int64_t fBuffersize = 0;
};

class BufferPublisher {
 public:
  BufferPublisher();
  ~BufferPublisher();
  BufferPublisher(const BufferPublisher&) = delete;
  BufferPublisher& operator=(const BufferPublisher&) = delete;

  // Main thread: the published buffer. Valid until the next replace().
  BufferView current() const;
  int64_t size() const { return current().fBuffersize; }

  // Main thread: publishes `next` and returns the block it replaced, once no
  // render call can still be reading it.
  SampleBlock replace(SampleBlock next);

  // Render thread: pins the published buffer for one render call.
  class ReadGuard {
   public:
    explicit ReadGuard(const BufferPublisher& publisher);
    ~ReadGuard();
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    const BufferView& view() const { return view_; }

   private:
    const BufferPublisher& publisher_;
    BufferView view_;
  };

  // Number of publishes so far (tests and diagnostics).
  uint64_t generation() const { return generation_; }

 private:
  struct Record {
    SampleBlock block;
    BufferView view;
  };
  static Record* makeRecord(SampleBlock block);
  void waitForReaders() const;

  std::atomic<Record*> published_;
  mutable std::atomic<uint64_t> readerEpoch_{0};
  uint64_t generation_ = 0;

  // A ReadGuard loads the one and bumps the other in every render call: no
  // lock behind either.
  static_assert(std::atomic<Record*>::is_always_lock_free);
  static_assert(std::atomic<uint64_t>::is_always_lock_free);
};

}  // namespace qelp
