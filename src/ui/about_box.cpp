// SPDX-License-Identifier: MIT
#include "ui/about_box.h"

#include <RtAudio.h>
#include <RtMidi.h>
#include <sndfile.h>

#include <QMessageBox>
#include <QtGlobal>

#include "core/simd_targets.h"

namespace qelp {
namespace {

// libsndfile names itself ("libsndfile-1.2.0"); the box lists "name version".
QString sndfileVersion() {
  QString text = QString::fromLatin1(sf_version_string());
  const QString prefix = QStringLiteral("libsndfile-");
  if (text.startsWith(prefix)) text.remove(0, prefix.size());
  return text;
}

}  // namespace

QString aboutTitle() {
  return QStringLiteral("About qelp");
}

QString aboutText() {
  const QString highway = QString::fromStdString(simd::highwayVersion());
  return QStringLiteral(
             "qelp %1\n"
             "A small, fast sound tool.\n"
             "\n"
             "Built on:\n"
             "Qt %2\n"
             "libsndfile %3\n"
             "RtAudio %4\n"
             "RtMidi %5\n"
             "Highway %6")
      .arg(QStringLiteral(QELP_VERSION), QString::fromLatin1(qVersion()), sndfileVersion(),
           QString::fromStdString(RtAudio::getVersion()),
           QString::fromStdString(RtMidi::getVersion()), highway);
}

void showAboutBox(QWidget* parent) {
  QMessageBox::about(parent, aboutTitle(), aboutText());
}

}  // namespace qelp
