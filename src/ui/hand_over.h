// SPDX-License-Identifier: MIT
#pragma once
// `qelp FILE` while a window runs: the file is handed to that window, which
// opens it as a drop does (asking first about an unsaved change), instead of
// a second window starting. The window listens on a local socket in the
// user's runtime folder ($XDG_RUNTIME_DIR, the user's own, mode 0700); the
// message is the file's absolute path and a newline, the answer "ok\n" once
// the window has taken it. Without a runtime folder there is no hand-over
// and every qelp has its own window.

#include <QObject>
#include <QString>

class QLocalServer;

namespace qelp {

// "$XDG_RUNTIME_DIR/qelp-window", or empty when XDG_RUNTIME_DIR is not an
// absolute path.
QString handOverSocketPath();

// Hands `file` (made absolute here) to the window listening at `socket`; true
// once that window has acknowledged it, false when none answers in time.
bool handOverFile(const QString& socket, const QString& file, int timeoutMs = 2000);

class HandOverServer final : public QObject {
  Q_OBJECT

 public:
  explicit HandOverServer(QObject* parent = nullptr);
  // Listens at `socket`, readable and writable by this user only. A socket
  // file that no window answers at (one a crashed qelp left) is replaced;
  // false when another window listens there already, or the socket cannot
  // be made.
  bool listen(const QString& socket);

 signals:
  void fileHandedOver(const QString& file);

 private:
  void accept();
  QLocalServer* server_ = nullptr;
};

}  // namespace qelp
