// SPDX-License-Identifier: MIT
#pragma once
// Bounded lock-free queue for one producer thread and one consumer thread.
//
// The render and MIDI threads post small requests to the main thread through
// it: push never blocks and never allocates (a full queue drops the request,
// says so and counts it), pop runs on the main thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace qelp {

template <typename T, size_t Capacity>
class SpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "Capacity must be a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "requests are plain values");

 public:
  // Producer. Returns false when the queue is full (the request is dropped
  // and counted).
  bool push(const T& item) {
    const size_t head = head_.load(std::memory_order_relaxed);
    // acquire: the consumer has finished reading the slot it released.
    if (head - tail_.load(std::memory_order_acquire) == Capacity) {
      // relaxed: the count orders nothing; the consumer only reports it.
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[head & (Capacity - 1)] = item;
    // release: the slot's contents are visible before the new head.
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer.
  std::optional<T> pop() {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    // acquire: pairs with the producer's release of head.
    if (tail == head_.load(std::memory_order_acquire)) return std::nullopt;
    T item = slots_[tail & (Capacity - 1)];
    // release: the slot may be reused only after it has been read.
    tail_.store(tail + 1, std::memory_order_release);
    return item;
  }

  // Consumer: the pushes dropped since the last call, and the count starts
  // again from zero.
  uint64_t takeDropped() { return dropped_.exchange(0, std::memory_order_relaxed); }

  bool empty() const {
    return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
  }

 private:
  // The producer's line: head and the drop count (the consumer writes the
  // count only when it takes it).
  alignas(64) std::atomic<size_t> head_{0};
  std::atomic<uint64_t> dropped_{0};
  alignas(64) std::atomic<size_t> tail_{0};
  std::array<T, Capacity> slots_{};

  // The render and MIDI threads push: nothing they touch may fall back to a
  // lock.
  static_assert(std::atomic<size_t>::is_always_lock_free);
  static_assert(std::atomic<uint64_t>::is_always_lock_free);
};

}  // namespace qelp
