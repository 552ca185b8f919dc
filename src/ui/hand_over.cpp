// SPDX-License-Identifier: MIT
#include "ui/hand_over.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace qelp {
namespace {

// A path is at most PATH_MAX bytes; anything longer is no message of ours.
constexpr qint64 kMaxMessage = 4096 + 1;
constexpr int kReadTimeoutMs = 2000;

}  // namespace

QString handOverSocketPath() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) return {};
  return QDir(runtime).filePath(QStringLiteral("qelp-window"));
}

bool handOverFile(const QString& socket, const QString& file, int timeoutMs) {
  if (socket.isEmpty()) return false;
  QLocalSocket client;
  client.connectToServer(socket);
  if (!client.waitForConnected(timeoutMs)) return false;
  const QByteArray message = QFile::encodeName(QFileInfo(file).absoluteFilePath()) + '\n';
  client.write(message);
  if (!client.waitForBytesWritten(timeoutMs)) return false;
  // The window answers once it has taken the file; a socket whose owner
  // hangs gives no answer, and this process opens its own window.
  QByteArray answer;
  while (!answer.contains('\n') && client.waitForReadyRead(timeoutMs)) answer += client.readAll();
  return answer == "ok\n";
}

HandOverServer::HandOverServer(QObject* parent) : QObject(parent) {}

bool HandOverServer::listen(const QString& socket) {
  if (socket.isEmpty()) return false;
  // A window listens there already: it keeps the socket. (listen() would not
  // say so: with access options it binds elsewhere and renames the socket
  // into place over the live one.)
  {
    QLocalSocket probe;
    probe.connectToServer(socket);
    if (probe.waitForConnected(500)) return false;
  }
  // What is left is a file of a window that crashed, or nothing.
  QLocalServer::removeServer(socket);
  delete server_;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socket)) return false;
  connect(server_, &QLocalServer::newConnection, this, &HandOverServer::accept);
  return true;
}

void HandOverServer::accept() {
  while (QLocalSocket* client = server_->nextPendingConnection()) {
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    // A client that says nothing is dropped after a while.
    QTimer::singleShot(kReadTimeoutMs, client, [client] { client->abort(); });
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
      if (client->bytesAvailable() > kMaxMessage) {
        client->abort();
        return;
      }
      if (!client->canReadLine()) return;
      QByteArray line = client->readLine(kMaxMessage);
      line.chop(1);  // the newline
      const QString file = QFile::decodeName(line);
      // Only an absolute path is taken: the sender's folder is not ours.
      if (file.isEmpty() || !QDir::isAbsolutePath(file)) {
        client->abort();
        return;
      }
      client->write("ok\n");
      client->flush();
      client->disconnectFromServer();
      emit fileHandedOver(file);
    });
  }
}

}  // namespace qelp
