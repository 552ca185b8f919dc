#pragma once
// CAF / AIFF-C input: mono 32-bit float linear PCM at the run's rate, either
// byte order. Anything else is refused with PostError and the buffer stays.

#include <string>

#include "core/app_state.h"
#include "files/file_load.h"

namespace qelp {

// Returns "OK" when the samples were loaded and published, "KO" when the file
// was refused (the alert has been shown).
const char* openSoundFile(AppState& app, const std::string& path);

// openSoundFile without the publication: on "OK" the block holds the samples
// (every value that is not a finite number loaded as 0.0), on "KO" the alert
// has been shown and there is no block. Reads app.R and app.streamFormat.
FileLoad readSoundFile(const AppState& app, const std::string& path);

// The refusal text: "QELP CAN'T READ THE FILE:\n" and the last path component
// as a file URL shows it (percent escapes kept), cut to 511 characters.
std::string refusalMessage(const std::string& path);

}  // namespace qelp
