// SPDX-License-Identifier: MIT
#include "ui/audio_file_name.h"

#include "files/open_command.h"

namespace qelp {

const char* extensionOf(AudioFileType type) {
  return type == AudioFileType::kAiffC ? "aif" : "caf";
}

SaveName saveNameFor(const std::string& typed, AudioFileType type) {
  if (isAudioFileName(typed)) return {typed, {}};
  const std::string extension = extensionOf(type);
  const size_t slash = typed.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = typed.rfind('.');
  // A dot that opens the name (".hidden") starts no extension.
  if (dot == std::string::npos || dot <= nameStart) return {typed + "." + extension, {}};
  return {typed.substr(0, dot + 1) + extension, typed.substr(dot + 1)};
}

}  // namespace qelp
