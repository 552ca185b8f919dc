// SPDX-License-Identifier: MIT
#include "ui/save_file_types.h"

#include <QFileInfo>

namespace qelp {
namespace {

// The filter's text is also its identity: typeOfNameFilter compares whole strings, so the dialog
// and the comparison must both take it from these functions.
QString cafFilter() {
  return QStringLiteral("CAF audio file (*.caf *.CAF)");
}
QString aiffFilter() {
  return QStringLiteral("AIFF-C audio file (*.aif *.AIF)");
}

}  // namespace

QStringList saveNameFilters() {
  return {cafFilter(), aiffFilter()};
}

AudioFileType typeOfNameFilter(const QString& filter) {
  return filter == aiffFilter() ? AudioFileType::kAiffC : AudioFileType::kCaf;
}

QString replacedExtensionNotice(const SaveName& name, AudioFileType type) {
  const QString typeName =
      type == AudioFileType::kAiffC ? QStringLiteral("an AIFF-C") : QStringLiteral("a CAF");
  // One arg() call with all four values replaces them in a single pass, so a file name containing
  // "%2" is shown as it is.
  return QStringLiteral("Saved as %1 (%2 file ends in .%3, not .%4)")
      .arg(QFileInfo(QString::fromStdString(name.path)).fileName(), typeName,
           QString::fromLatin1(extensionOf(type)), QString::fromStdString(name.replacedExtension));
}

}  // namespace qelp
