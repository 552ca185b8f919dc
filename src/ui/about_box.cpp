// SPDX-License-Identifier: MIT
#include "ui/about_box.h"

#include <RtAudio.h>
#include <ebur128.h>
#include <sndfile.h>
#include <soxr.h>

#include <QMessageBox>
#include <QtGlobal>

#include "core/simd_targets.h"

namespace qelp {
namespace {

// libsndfile names itself ("libsndfile-1.2.0"); the box lists "name version".
QString sndfileVersion() {
  QString text = QString::fromLatin1(sf_version_string());
  const QString prefix = QStringLiteral("libsndfile-");
  // The prefix goes only when it is there, so a version string of another form is shown whole;
  // "libsndfile-1.2.0" becomes "1.2.0".
  if (text.startsWith(prefix)) text.remove(0, prefix.size());
  return text;
}

// libsoxr names itself too ("libsoxr-0.1.3").
QString soxrVersion() {
  QString text = QString::fromLatin1(soxr_version());
  const QString prefix = QStringLiteral("libsoxr-");
  if (text.startsWith(prefix)) text.remove(0, prefix.size());
  return text;
}

// libebur128 fills in three integers instead of naming itself, so the dotted form is put together
// here: 1, 2 and 6 give "1.2.6".
QString ebur128Version() {
  int major = 0, minor = 0, patch = 0;
  ebur128_get_version(&major, &minor, &patch);
  return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

}  // namespace

QString aboutTitle() {
  return QStringLiteral("About qelp");
}

QString aboutText() {
  const QString highway = QString::fromStdString(simd::highwayVersion());
  // One arg() call with all seven strings fills the places in a single pass, so a percent sign
  // inside a version is never taken for a place. The arguments must keep the order of the numbers.
  // QELP_VERSION has to be a string literal, since QStringLiteral accepts nothing else.
  return QStringLiteral(
             "qelp %1\n"
             "A small, fast sound tool.\n"
             "\n"
             "Built on:\n"
             "Qt %2\n"
             "libsndfile %3\n"
             "libsoxr %4\n"
             "libebur128 %5\n"
             "RtAudio %6\n"
             "Highway %7")
      .arg(QStringLiteral(QELP_VERSION), QString::fromLatin1(qVersion()), sndfileVersion(),
           soxrVersion(), ebur128Version(), QString::fromStdString(RtAudio::getVersion()),
           highway);
}

void showAboutBox(QWidget* parent) {
  QMessageBox::about(parent, aboutTitle(), aboutText());
}

}  // namespace qelp
