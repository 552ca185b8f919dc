// SPDX-License-Identifier: MIT
#include "core/buffer_publisher.h"

#include <thread>
#include <utility>

namespace qelp {

BufferPublisher::Record* BufferPublisher::makeRecord(SampleBlock block) {
  auto* record = new Record{std::move(block), {}};
  record->view = {record->block.data(), record->block.size()};
  return record;
}

BufferPublisher::BufferPublisher() : published_(makeRecord(SampleBlock{})) {}

BufferPublisher::~BufferPublisher() {
  waitForReaders();
  delete published_.load();
}

BufferView BufferPublisher::current() const {
  // Only the main thread stores, so a relaxed load sees its own last store.
  return published_.load(std::memory_order_relaxed)->view;
}

SampleBlock BufferPublisher::replace(SampleBlock next) {
  Record* fresh = makeRecord(std::move(next));
  // seq_cst: the swap is ordered before the epoch read in waitForReaders(), and
  // a reader's load of the old pointer is ordered after its odd epoch store.
  Record* old = published_.exchange(fresh, std::memory_order_seq_cst);
  ++generation_;
  waitForReaders();
  SampleBlock previous = std::move(old->block);
  delete old;
  return previous;
}

void BufferPublisher::waitForReaders() const {
  const uint64_t epoch = readerEpoch_.load(std::memory_order_seq_cst);
  if ((epoch & 1u) == 0) return;  // no render call in progress
  // A render call that began before the swap may hold the old record. It ends
  // within one device period; yield until it has.
  while (readerEpoch_.load(std::memory_order_acquire) == epoch) {
    std::this_thread::yield();
  }
}

BufferPublisher::ReadGuard::ReadGuard(const BufferPublisher& publisher) : publisher_(publisher) {
  publisher_.readerEpoch_.fetch_add(1, std::memory_order_seq_cst);
  view_ = publisher_.published_.load(std::memory_order_seq_cst)->view;
}

BufferPublisher::ReadGuard::~ReadGuard() {
  // release: every read of the samples happens before the publisher frees them.
  publisher_.readerEpoch_.fetch_add(1, std::memory_order_release);
}

}  // namespace qelp
