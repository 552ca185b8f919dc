// SPDX-License-Identifier: MIT
#pragma once
// The save dialog's file types: one name filter per type the writer knows,
// and the line that tells the user a typed extension was replaced.

#include <QString>
#include <QStringList>

#include "ui/audio_file_name.h"

namespace qelp {

// "CAF audio file (*.caf *.CAF)", "AIFF-C audio file (*.aif *.AIF)": CAF first,
// the default.
QStringList saveNameFilters();

// The type of the chosen filter (CAF for any filter not in the list).
AudioFileType typeOfNameFilter(const QString& filter);

// "Saved as out.caf (a CAF file ends in .caf, not .wav)".
QString replacedExtensionNotice(const SaveName& name, AudioFileType type);

}  // namespace qelp
