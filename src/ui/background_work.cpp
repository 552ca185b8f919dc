// SPDX-License-Identifier: MIT
#include "ui/background_work.h"

#include <QMetaObject>
#include <QTimer>

#include "core/log.h"

namespace qelp {

BackgroundWork::BackgroundWork(QObject* parent)
    : QObject(parent),
      mailbox_(std::make_shared<Mailbox>()),
      token_(std::make_shared<CancelToken>()),
      progress_(std::make_shared<Progress>()) {
  mailbox_->owner = this;
}

BackgroundWork::~BackgroundWork() {
  // A result posted but not yet delivered goes with this object's events;
  // a left thread finds no owner to post to.
  {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
  }
  token_->cancel();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundWork::launch(Task task, Leaving leaving) {
  if (running_) return false;
  // Each job its own flag: a left job stays cancelled whatever comes after it.
  token_ = std::make_shared<CancelToken>();
  // No bar showing the last job's end while this one has not announced its total.
  progress_->start(1);
  running_ = true;
  leaving_ = leaving;
  const uint64_t job = ++job_;
  thread_ = std::thread([mailbox = mailbox_, token = token_, progress = progress_, job,
                         task = std::move(task)] {
    const WorkControl control{token.get(), progress.get()};
    std::function<void()> deliver = task(control);
    const std::lock_guard lock(mailbox->mutex);
    if (BackgroundWork* owner = mailbox->owner) {
      QMetaObject::invokeMethod(
          owner, [owner, job, deliver = std::move(deliver)] { owner->complete(job, deliver); },
          Qt::QueuedConnection);
    }
  });
  emit started();
  return true;
}

void BackgroundWork::cancel() {
  token_->cancel();
  // The wait for an answer is timed on the main thread, whoever cancels.
  QMetaObject::invokeMethod(
      this,
      [this, job = job_] {
        if (!running_ || job != job_ || leaving_ != Leaving::Allowed) return;
        QTimer::singleShot(kLeaveAfterMs, this, [this, job] {
          if (running_ && job == job_) leaveJob();
        });
      },
      Qt::QueuedConnection);
}

bool BackgroundWork::leaveJob() {
  if (!running_ || leaving_ != Leaving::Allowed) return false;
  token_->cancel();
  thread_.detach();
  running_ = false;
  ++jobsLeft_;
  logf("a cancelled job did not stop: its thread is left to end on its own\n");
  emit finished();
  return true;
}

void BackgroundWork::complete(uint64_t job, const std::function<void()>& deliver) {
  // The result of a job that was left comes too late: nobody waits for it.
  if (job != job_ || !running_) return;
  // The worker has posted its last word: the join is immediate.
  if (thread_.joinable()) thread_.join();
  running_ = false;
  deliver();
  if (!running_) emit finished();
}

}  // namespace qelp
