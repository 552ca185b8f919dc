#include "ui/background_work.h"

#include <QMetaObject>

namespace qelp {

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {}

BackgroundWork::~BackgroundWork() {
  // A result posted but not yet delivered goes with this object's events.
  token_.cancel();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundWork::launch(Task task) {
  if (running_) return false;
  token_.reset();
  // No bar showing the last job's end while this one has not announced its total.
  progress_.start(1);
  running_ = true;
  thread_ = std::thread([this, task = std::move(task)] {
    const WorkControl control{&token_, &progress_};
    std::function<void()> deliver = task(control);
    QMetaObject::invokeMethod(
        this, [this, deliver = std::move(deliver)] { complete(deliver); }, Qt::QueuedConnection);
  });
  emit started();
  return true;
}

void BackgroundWork::complete(const std::function<void()>& deliver) {
  // The worker has posted its last word: the join is immediate.
  if (thread_.joinable()) thread_.join();
  running_ = false;
  deliver();
  if (!running_) emit finished();
}

}  // namespace qelp
