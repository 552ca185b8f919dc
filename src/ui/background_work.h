// SPDX-License-Identifier: MIT
#pragma once
// One job at a time off the main thread, for work that would freeze the
// window: an operation's computation, and loads and saves as well.
//
//   work.start(
//       [input](const WorkControl& control) { return compute(input, ..., control); },
//       [this](Computed&& result) { /* publish, on the main thread */ });
//
// The job runs on a thread of its own with the runner's CancelToken and
// Progress (its WorkControl). It must touch no main-thread state, must not
// throw, and must be copyable. Its result is handed to `done` on the main
// thread through a queued call, once the job's thread has been joined; `done`
// runs whether the job finished or saw the cancel flag (the result says which).
//
// busy() holds from start() until `done` is called, and started() and
// finished() bracket the whole job, `done` included: the window disables the
// commands that would conflict on started() and enables them on finished(),
// once the result is published. `done` may start the next job: finished() is
// then left for that one.
//
// A job started with Leaving::Allowed (a load: it touches nothing of the
// window's and its result is thrown away once cancelled) need not be waited
// for: kLeaveAfterMs after a cancel that it has not answered, its thread is
// left to end on its own (or with the process), finished() comes at once and
// `done` is never called. A read blocked on a stalled source cannot hold the
// window, its Cancel or its quit. Any other job (an operation reading the
// published block, a save) is always waited for; those look at the cancel
// flag between blocks.
//
// Destroying the runner while a job runs cancels the job and waits for its
// thread, unless it was left; `done` is then never called.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/work_control.h"

namespace qelp {

class BackgroundWork final : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundWork(QObject* parent = nullptr);
  ~BackgroundWork() override;
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  enum class Leaving { Waited, Allowed };
  // How long a cancelled job that may be left is waited for.
  static constexpr int kLeaveAfterMs = 500;

  // Main thread. False, with nothing started, while another job runs.
  template <typename Job, typename Done>
  bool start(Job job, Done done, Leaving leaving = Leaving::Waited) {
    using Result = std::invoke_result_t<Job&, const WorkControl&>;
    return launch(
        [job = std::move(job), done = std::move(done)](const WorkControl& control) {
          auto result = std::make_shared<Result>(job(control));
          return std::function<void()>([done, result] { done(std::move(*result)); });
        },
        leaving);
  }

  bool busy() const { return running_; }
  // Any thread: asks the job in flight to stop (no effect when none runs).
  void cancel();
  bool cancelRequested() const { return token_ != nullptr && token_->cancelled(); }
  // Main thread: leaves the thread of a job that may be left at once (after
  // cancelling it); true when one was left.
  bool leaveJob();
  // Threads left running: the process should end without running the
  // destructors of what they might still touch (std::_Exit).
  int jobsLeft() const { return jobsLeft_; }
  // The job's progress, for a progress bar. An observer (Progress::onAdvance)
  // may be set here between jobs only.
  Progress& progress() { return *progress_; }
  const Progress& progress() const { return *progress_; }

 signals:
  void started();
  void finished();

 private:
  // Runs on the worker; returns the call that hands the result over.
  using Task = std::function<std::function<void()>(const WorkControl&)>;
  bool launch(Task task, Leaving leaving);
  void complete(uint64_t job, const std::function<void()>& deliver);

  // Where a job's thread posts its result: the runner while it lives. A left
  // thread may outlive it.
  struct Mailbox {
    std::mutex mutex;
    BackgroundWork* owner = nullptr;
  };
  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<CancelToken> token_;  // the running job's own
  std::shared_ptr<Progress> progress_;  // shared with a left thread
  std::thread thread_;
  uint64_t job_ = 0;  // the number of the job in flight
  bool running_ = false;
  Leaving leaving_ = Leaving::Waited;
  int jobsLeft_ = 0;
};

}  // namespace qelp
