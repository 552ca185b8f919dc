// SPDX-License-Identifier: MIT
#pragma once
// Builds overview pyramids on a thread of its own, one at a time, so that a
// new sound never holds up the window: the window starts a build and takes the
// pyramid when it is ready (from a poll, or after the ready callback).
//
// A start() while a build runs cancels that build: only the newest request
// matters, and a result that a later start() has made stale is dropped
// instead of offered. Each request carries the caller's generation number,
// which take() hands back with the pyramid, so the caller can tell which
// sound it belongs to.
//
// The samples are read on the worker thread until the build ends or is
// cancelled. The caller keeps them alive until then: through keepAlive (held
// by the builder until it lets go of the samples, then released on the worker
// thread, or in start() and cancel() for a request that never began), or by
// calling cancel(), which returns only once the worker no longer reads any
// span given before.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "core/overview_pyramid.h"

namespace qelp {

struct BuiltOverview {
  uint64_t generation = 0;
  std::shared_ptr<const OverviewPyramid> pyramid;
};

class OverviewBuilder {
 public:
  // onReady, if given, is called on the worker thread each time a result
  // becomes available to take(); it must not block (post to the main thread).
  // A start() in between may have dropped the result again: take() then
  // finds nothing. threads: for each build, as buildOverview takes it.
  explicit OverviewBuilder(std::function<void()> onReady = {}, unsigned threads = 0);
  ~OverviewBuilder();  // cancels a build in flight and joins the worker
  OverviewBuilder(const OverviewBuilder&) = delete;
  OverviewBuilder& operator=(const OverviewBuilder&) = delete;

  // Any thread; never blocks on a build. Replaces a request not yet begun,
  // cancels the one in flight, and drops a result not yet taken.
  void start(std::shared_ptr<const void> keepAlive, std::span<const float> samples,
             uint64_t generation);

  // Stops the build in flight and forgets requests and untaken results;
  // returns once the worker reads none of the samples given so far.
  // Not from the onReady callback.
  void cancel();

  // The newest finished pyramid, once; nullopt when none is ready.
  std::optional<BuiltOverview> take();

  // A request is waiting or being built.
  bool busy() const;

 private:
  struct Request {
    std::shared_ptr<const void> keepAlive;
    std::span<const float> samples;
    uint64_t generation = 0;
  };
  void run();

  const std::function<void()> onReady_;
  const unsigned threads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Request> pending_;
  std::optional<BuiltOverview> ready_;
  bool building_ = false;  // the worker holds a request
  bool quit_ = false;
  // Set (under mutex_) when the request being built is superseded; the build
  // polls it without the lock.
  std::atomic<bool> cancelBuild_{false};
  std::thread worker_;
};

}  // namespace qelp
