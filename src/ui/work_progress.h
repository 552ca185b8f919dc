// SPDX-License-Identifier: MIT
#pragma once
// The status bar's sign of a job in flight: a progress bar and a Cancel
// button. They appear only once a job has run for kRevealMs, so a quick one
// never flickers, follow the job's Progress while it runs, and go when it has
// finished.

#include <QWidget>

class QProgressBar;
class QPushButton;
class QTimer;

namespace qelp {

class BackgroundWork;

class WorkProgress final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRevealMs = 200;

  WorkProgress(BackgroundWork& work, QWidget* parent = nullptr);

  QProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void jobStarted();
  void jobFinished();
  void follow();

  BackgroundWork& work_;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* reveal_ = nullptr;
  QTimer* poll_ = nullptr;
};

}  // namespace qelp
