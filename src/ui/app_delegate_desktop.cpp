// SPDX-License-Identifier: MIT
// The desktop habits of AppDelegate: opening a file named on the command
// line, dropped on the window or picked from File > Open Recent, the About
// box, the extra shortcuts, and the meter's reset when playback goes idle.

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

#include "core/alerts.h"
#include "core/log.h"
#include "files/open_command.h"
#include "playback/playback.h"
#include "ui/about_box.h"
#include "ui/app_delegate.h"
#include "ui/file_drop.h"
#include "ui/hand_over.h"
#include "ui/message_box_presenter.h"
#include "ui/recent_files.h"

namespace qelp {
namespace {

// Long enough to read a sentence; the status line's own text comes back after.
constexpr int kNoticeMs = 10000;

}  // namespace

void AppDelegate::installDesktopHabits() {
  window->setAcceptDrops(true);
  // Ctrl+Shift+Z is Redo on the usual desktops; a second revert is the redo here.
  if (RevertMenu != nullptr) {
    RevertMenu->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  }
  AboutMenu = window->findChild<QAction*>(QStringLiteral("AboutMenu"));
  if (AboutMenu != nullptr) {
    connect(AboutMenu, &QAction::triggered, this, [this] { aboutAction(AboutMenu); });
  }
  recentMenu = window->findChild<QMenu*>(QStringLiteral("recentMenu"));
  if (recentMenu != nullptr) {
    // Another qelp may have changed the list since.
    connect(recentMenu, &QMenu::aboutToShow, this, &AppDelegate::rebuildRecentMenu);
    rebuildRecentMenu();
  }
}

void AppDelegate::openFile(const std::string& path) {
  // `qelp FILE` while the start-up question about a recovery copy stands:
  // opened once it is answered (and the copy restored, if so).
  if (!recoveryArmed_) {
    afterRecoveryOffer_.push_back([this, path] { openFile(path); });
    return;
  }
  // Import's rule: by content, raw floats only for content no container
  // claims; the channels mixed, and normalize only where it must.
  startLoad(contentLoadRequest(app_, path, false, 0), /*noteRecent=*/true);
}

bool AppDelegate::acceptHandOvers(const QString& socket) {
  auto* server = new HandOverServer(this);
  if (!server->listen(socket)) {
    delete server;
    return false;
  }
  connect(server, &HandOverServer::fileHandedOver, this, [this](const QString& file) {
    if (window != nullptr) {
      window->raise();
      window->activateWindow();
    }
    openFile(QFile::encodeName(file).toStdString());
  });
  return true;
}

void AppDelegate::noteRecentFile(const std::string& path) {
  addRecentFile(QFile::decodeName(path.c_str()));
  rebuildRecentMenu();
}

void AppDelegate::rebuildRecentMenu() {
  if (recentMenu == nullptr) return;
  recentMenu->clear();
  const QStringList files = recentFiles();
  for (const QString& path : files) {
    QString text = QDir::toNativeSeparators(path);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* item = recentMenu->addAction(text);
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] { openRecentFile(path); });
  }
  recentMenu->addSeparator();
  QAction* clear = recentMenu->addAction(tr("Clear Menu"));
  clear->setObjectName(QStringLiteral("clearRecentMenu"));
  clear->setEnabled(!files.isEmpty());
  connect(clear, &QAction::triggered, this, [this] {
    clearRecentFiles();
    rebuildRecentMenu();
  });
}

void AppDelegate::openRecentFile(const QString& path) {
  if (!QFileInfo::exists(path)) {
    removeRecentFile(path);
    rebuildRecentMenu();
    const std::string message =
        QStringLiteral("The file “%1” no longer exists.").arg(path).toStdString();
    alertPresenter().showAlert(AlertStyle::Warning, kWarningTitle, message,
                               "It has been taken off File › Open Recent.");
    return;
  }
  openFile(QFile::encodeName(path).toStdString());
}

bool AppDelegate::handleFileDrop(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!firstDroppedLocalFile(drag->mimeData())) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::optional<QString> file = firstDroppedLocalFile(drop->mimeData());
      if (!file) return false;
      drop->acceptProposedAction();
      // Opened once the drop is over: a refusal's alert must not hold up
      // the drag source waiting for the drop to finish.
      const std::string path = QFile::encodeName(*file).toStdString();
      QTimer::singleShot(0, this, [this, path] { openFile(path); });
      return true;
    }
    default:
      return false;
  }
}

void AppDelegate::aboutAction(QObject*) {
  showAboutBox(window);
}

void AppDelegate::showNotice(const QString& text) {
  if (window != nullptr) window->statusBar()->showMessage(text, kNoticeMs);
  logf("%s\n", text.toUtf8().constData());
}

void AppDelegate::resetMeterOnceIdle() {
  // Whatever ended the playback (its end, a stop, a halt, a failing device),
  // the meter must not keep the last level it showed.
  const bool running = playback_.mfplayer().isPlaying.load(std::memory_order_acquire);
  if (playbackWasRunning_ && !running) resetMeter();
  playbackWasRunning_ = running;
}

}  // namespace qelp
