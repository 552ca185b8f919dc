// SPDX-License-Identifier: MIT
#pragma once
// File > Save's rule: the sound goes back to the file it came from only when
// that file is what the writer makes under its name, a CAF file named .caf or
// an AIFF-C file named .aif; any other file (raw samples, a WAV, a plain
// AIFF) is left alone and Save asks for a name instead.

#include <optional>
#include <string>

#include "ui/audio_file_name.h"

namespace qelp {

// The type Save writes back to `path` (system encoding), told by its name
// and by its first bytes; nullopt when Save must ask for a name (no path, a
// file that is gone, not regular, or of another type).
std::optional<AudioFileType> saveBackType(const std::string& path);

}  // namespace qelp
