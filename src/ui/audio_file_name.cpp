#include "ui/audio_file_name.h"

#include "files/open_command.h"

namespace qelp {

std::string withAudioExtension(const std::string& path) {
  if (isAudioFileName(path)) return path;
  return path + ".caf";
}

}  // namespace qelp
