// SPDX-License-Identifier: MIT
#include "ui/file_drop.h"

#include <QMimeData>
#include <QUrl>

namespace qelp {

// Goes through the dragged URLs in order and returns the first local path, without checking that
// the file exists.
std::optional<QString> firstDroppedLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
  }
  return std::nullopt;
}

}  // namespace qelp
