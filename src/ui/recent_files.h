// SPDX-License-Identifier: MIT
#pragma once
// File > Open Recent: the last files opened, newest first, at most ten, kept
// in the settings so that they outlive the window.

#include <QString>
#include <QStringList>

namespace qelp {

inline constexpr int kMaxRecentFiles = 10;

// The list after opening `path`: it moves to the top (once), the oldest
// beyond ten fall off.
QStringList withRecentFile(QStringList list, const QString& path);

// The list kept in the settings.
QStringList recentFiles();
void addRecentFile(const QString& path);  // made absolute first
void removeRecentFile(const QString& path);
void clearRecentFiles();

}  // namespace qelp
