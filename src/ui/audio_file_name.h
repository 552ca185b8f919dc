// SPDX-License-Identifier: MIT
#pragma once
// The save command's choice of name. A name that ends in one of the audio
// file extensions ("caf", "CAF", "aif", "AIF") is kept: it says what is
// written. A name without extension gets the chosen type's; a name with
// another one ("out.wav") has it replaced by the chosen type's ("out.caf"),
// since the file written is that type, and the caller says so.

#include <string>

namespace qelp {

enum class AudioFileType { kCaf, kAiffC };

// "caf" or "aif".
const char* extensionOf(AudioFileType type);

struct SaveName {
  std::string path;
  // The extension the typed name had and lost ("wav"); empty when none was
  // replaced.
  std::string replacedExtension;
};

SaveName saveNameFor(const std::string& typed, AudioFileType type);

}  // namespace qelp
