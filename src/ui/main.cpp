// SPDX-License-Identifier: MIT
// The qelp window.

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alerts.h"
#include "core/app_state.h"
#include "core/fatal.h"
#include "core/log.h"
#include "playback/playback.h"
#include "ui/app_delegate.h"
#include "ui/background_work.h"
#include "ui/command_line.h"
#include "ui/hand_over.h"
#include "ui/level_opengl_view.h"
#include "ui/message_box_presenter.h"
#include "ui/startup_probe.h"
#include "ui/window_log.h"

namespace {

std::vector<std::string> wordsOf(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

// Prints what the command line asks for; the exit status, or -1 to go on.
int answer(const qelp::CommandLine& line) {
  using Action = qelp::CommandLine::Action;
  switch (line.action) {
    case Action::kHelp:
      std::fputs(qelp::helpText().c_str(), stdout);
      return 0;
    case Action::kVersion:
      std::fputs(qelp::versionText().c_str(), stdout);
      return 0;
    case Action::kUsageError:
      std::fputs(qelp::usageErrorText(line).c_str(), stderr);
      return qelp::kUsageErrorStatus;
    case Action::kRun:
      break;
  }
  return -1;
}

// A failure the libraries cannot go on from (core/fatal.h) has been reported
// and its alert dismissed: the process ends here with its status.
[[noreturn]] void exitOnFatalError(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  qelp::setFatalHandler(&exitOnFatalError);
  qelp::StartupProbe probe;

  // Help and version need no display, so they come before the check for one.
  if (const int status =
          answer(qelp::parseCommandLine(wordsOf(argc, argv), qelp::QtOptions::kStillInArgv));
      status >= 0) {
    return status;
  }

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

  // The meter draws with legacy OpenGL calls, which need a compatibility context.
  QSurfaceFormat::setDefaultFormat(qelp::levelOpenGLView::surfaceFormat());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qelp"));
  // The desktop entry's id, so that Wayland shells match the window to it.
  QApplication::setDesktopFileName(QStringLiteral("io.github.qelp.Qelp"));
  // Qt has taken its own options out of argv; what is left is ours.
  const qelp::CommandLine line =
      qelp::parseCommandLine(wordsOf(argc, argv), qelp::QtOptions::kTakenByQt);
  if (const int status = answer(line); status >= 0) return status;
  qelp::setLogSink(qelp::stderrLogSink(), qelp::windowLogLevel(line.verbose));
  // A window runs already: it takes the file, and this process is done.
  if (line.file &&
      qelp::handOverFile(qelp::handOverSocketPath(), QFile::decodeName(line.file->c_str()))) {
    return 0;
  }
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
  delegate.endCleanlyOnSignals();
  delegate.acceptHandOvers(qelp::handOverSocketPath());
  probe.markLaunched();
  probe.watchFirstShow(delegate.window);
  delegate.window->show();
  if (line.file) {
    // Once the event loop runs, so that the window is there for any alert.
    QTimer::singleShot(0, &delegate, [&delegate, &line] { delegate.openFile(*line.file); });
  }
  const int status = application.exec();
  qelp::setAlertPresenter(nullptr);
  if (delegate.backgroundWork().jobsLeft() > 0) {
    // A read that never answered its cancel may still touch what the
    // destructors would free: the process ends here, without them.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
