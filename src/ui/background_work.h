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
// Destroying the runner while a job runs cancels the job and waits for its
// thread; `done` is then never called.

#include <QObject>
#include <functional>
#include <memory>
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

  // Main thread. False, with nothing started, while another job runs.
  template <typename Job, typename Done>
  bool start(Job job, Done done) {
    using Result = std::invoke_result_t<Job&, const WorkControl&>;
    return launch([job = std::move(job), done = std::move(done)](const WorkControl& control) {
      auto result = std::make_shared<Result>(job(control));
      return std::function<void()>([done, result] { done(std::move(*result)); });
    });
  }

  bool busy() const { return running_; }
  // Any thread: asks the job in flight to stop (no effect when none runs).
  void cancel() { token_.cancel(); }
  bool cancelRequested() const { return token_.cancelled(); }
  // The job's progress, for a progress bar. An observer (Progress::onAdvance)
  // may be set here between jobs only.
  Progress& progress() { return progress_; }
  const Progress& progress() const { return progress_; }

 signals:
  void started();
  void finished();

 private:
  // Runs on the worker; returns the call that hands the result over.
  using Task = std::function<std::function<void()>(const WorkControl&)>;
  bool launch(Task task);
  void complete(const std::function<void()>& deliver);

  CancelToken token_;
  Progress progress_;
  std::thread thread_;
  bool running_ = false;
};

}  // namespace qelp
