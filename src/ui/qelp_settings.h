// SPDX-License-Identifier: MIT
#pragma once
// The window's remembered choices (recent files, dialog folders) live in the
// user's settings under organisation and application "qelp"
// (~/.config/qelp/qelp.conf). Tests point QSettings at a temporary folder.

#include <QSettings>
#include <memory>

namespace qelp {

inline std::unique_ptr<QSettings> openQelpSettings() {
  return std::make_unique<QSettings>(QStringLiteral("qelp"), QStringLiteral("qelp"));
}

}  // namespace qelp
