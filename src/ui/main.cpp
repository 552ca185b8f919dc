// The qelp window.

#include <QApplication>
#include <QMainWindow>
#include <QSurfaceFormat>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/alerts.h"
#include "core/app_state.h"
#include "core/log.h"
#include "playback/playback.h"
#include "ui/app_delegate.h"
#include "ui/level_opengl_view.h"
#include "ui/message_box_presenter.h"
#include "ui/startup_probe.h"

int main(int argc, char** argv) {
  qelp::StartupProbe probe;

  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    std::fputs(
        "qelp needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "use qelp-batch for the command line.\n",
        stderr);
    return 1;
  }

  // A save into a FIFO or a pipe whose reader has gone fails with EPIPE and
  // says so, instead of ending the program and the sound with it.
  std::signal(SIGPIPE, SIG_IGN);

  qelp::setLogSink(qelp::stderrLogSink());
  // The meter draws with legacy OpenGL calls, which need a compatibility context.
  QSurfaceFormat::setDefaultFormat(qelp::levelOpenGLView::surfaceFormat());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qelp"));
  probe.markApplication();

  qelp::MessageBoxPresenter alerts;
  qelp::setAlertPresenter(&alerts);

  static qelp::AppState app;
  qelp::Playback playback(app);
  qelp::AppDelegate delegate(app, playback);
  if (!delegate.loadMainWindow()) {
    std::fputs("qelp: the main window's interface file could not be loaded\n", stderr);
    return 1;
  }
  probe.markWindow();
  alerts.setParent(delegate.window);
  delegate.applicationDidFinishLaunching();
  probe.markLaunched();
  probe.watchFirstShow(delegate.window);
  delegate.window->show();
  const int status = application.exec();
  qelp::setAlertPresenter(nullptr);
  return status;
}
