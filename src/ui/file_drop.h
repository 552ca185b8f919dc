// SPDX-License-Identifier: MIT
#pragma once
// What a drag onto the window carries that the window can open: the first
// local file among its URLs. Remote URLs and text are not files to open.

#include <QString>
#include <optional>

class QMimeData;

namespace qelp {

std::optional<QString> firstDroppedLocalFile(const QMimeData* data);

}  // namespace qelp
