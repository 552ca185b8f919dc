#include "ui/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace qelp {
namespace {

class FirstExposeProbe final : public QObject {
 public:
  FirstExposeProbe(QObject* parent, QElapsedTimer sinceStart)
      : QObject(parent), sinceStart_(sinceStart) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWindow*>(watched);
    if (!done_ && event->type() == QEvent::Expose && w != nullptr && w->isExposed()) {
      done_ = true;
      std::printf("startup_ms %.2f\n", static_cast<double>(sinceStart_.nsecsElapsed()) / 1e6);
      std::fflush(stdout);
      // After this expose has been painted.
      QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }
    return false;
  }

 private:
  QElapsedTimer sinceStart_;
  bool done_ = false;
};

}  // namespace

void watchFirstShow(QWidget* window, const QElapsedTimer& sinceStart) {
  if (std::getenv("QELP_STARTUP_PROBE") == nullptr || window == nullptr) return;
  window->winId();  // creates the native window, so its QWindow exists now
  QWindow* handle = window->windowHandle();
  if (handle == nullptr) return;
  handle->installEventFilter(new FirstExposeProbe(handle, sinceStart));
}

}  // namespace qelp
