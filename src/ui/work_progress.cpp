// SPDX-License-Identifier: MIT
#include "ui/work_progress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "ui/background_work.h"

namespace qelp {
namespace {

constexpr int kSteps = 1000;
// Often enough to look continuous, rarely enough to cost nothing.
constexpr int kPollMs = 50;

}  // namespace

WorkProgress::WorkProgress(BackgroundWork& work, QWidget* parent) : QWidget(parent), work_(work) {
  setObjectName(QStringLiteral("workProgress"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("workProgressBar"));
  bar_->setRange(0, kSteps);
  bar_->setTextVisible(false);
  bar_->setMaximumWidth(160);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("workCancelButton"));
  cancel_->setToolTip(tr("Stops the operation; the sound stays as it was (Escape)"));
  cancel_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(bar_);
  row->addWidget(cancel_);

  reveal_ = new QTimer(this);
  reveal_->setSingleShot(true);
  reveal_->setInterval(kRevealMs);
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(reveal_, &QTimer::timeout, this, [this] {
    if (!work_.busy()) return;
    follow();
    show();
    poll_->start();
  });
  connect(poll_, &QTimer::timeout, this, &WorkProgress::follow);
  connect(cancel_, &QPushButton::clicked, this, [this] { work_.cancel(); });
  connect(&work_, &BackgroundWork::started, this, &WorkProgress::jobStarted);
  connect(&work_, &BackgroundWork::finished, this, &WorkProgress::jobFinished);
  hide();
}

void WorkProgress::jobStarted() {
  bar_->setValue(0);
  cancel_->setEnabled(true);
  reveal_->start();
}

void WorkProgress::jobFinished() {
  reveal_->stop();
  poll_->stop();
  hide();
}

void WorkProgress::follow() {
  // A job that counts nothing yet (a load reads without a count) shows the
  // busy bar, not an empty one that looks stuck.
  const double fraction = work_.progress().fraction();
  const int maximum = fraction > 0.0 ? kSteps : 0;
  if (bar_->maximum() != maximum) bar_->setRange(0, maximum);
  bar_->setValue(static_cast<int>(std::lround(fraction * kSteps)));
  // Once asked, the job stops at its next block: a second press does nothing more.
  cancel_->setEnabled(!work_.cancelRequested());
}

}  // namespace qelp
