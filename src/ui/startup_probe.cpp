// SPDX-License-Identifier: MIT
#include "ui/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace qelp {
namespace {

// Times start-up from the probe's construction to the window's first exposure, then prints the
// figures and quits. The marks store elapsed milliseconds, and watchFirstShow puts a filter on the
// native window whose callback reads them when it fires. A stage not marked by then prints as
// 0.00, and the callback holds a plain pointer to the probe, which must still exist.
class FirstExposeFilter final : public QObject {
 public:
  FirstExposeFilter(QObject* parent, std::function<void()> onExposed)
      : QObject(parent), onExposed_(std::move(onExposed)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWindow*>(watched);
    // Expose also arrives when a window stops being visible, hence isExposed(); done_ keeps later
    // exposures from printing again.
    if (!done_ && event->type() == QEvent::Expose && w != nullptr && w->isExposed()) {
      done_ = true;
      onExposed_();
    }
    // Not consumed, so the window still handles the event and paints.
    return false;
  }

 private:
  std::function<void()> onExposed_;
  bool done_ = false;
};

double millisecondsSince(const QElapsedTimer& t) {
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

StartupProbe::StartupProbe() {
  const char* probe = std::getenv("QELP_STARTUP_PROBE");
  enabled_ = probe != nullptr;
  // Text that is not a number gives 0, which leaves from_exec out.
  if (enabled_) launchedAtNs_ = std::atoll(probe);
  sinceStart_.start();
}

void StartupProbe::mark(double& at) const {
  if (enabled_) at = millisecondsSince(sinceStart_);
}

void StartupProbe::watchFirstShow(QWidget* window) {
  if (!enabled_ || window == nullptr) return;
  window->winId();  // creates the native window, so its QWindow exists now
  QWindow* handle = window->windowHandle();
  if (handle == nullptr) return;
  handle->installEventFilter(new FirstExposeFilter(handle, [this] {
    std::printf("startup_ms %.2f application %.2f window %.2f launched %.2f",
                millisecondsSince(sinceStart_), application_, window_, launched_);
    if (launchedAtNs_ > 0) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
      // A launch 250,000,000 ns ago prints 250.00.
      std::printf(" from_exec %.2f", static_cast<double>(nowNs - launchedAtNs_) / 1e6);
    }
    std::printf("\n");
    std::fflush(stdout);
    // Once this exposure has been painted.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  }));
}

}  // namespace qelp
