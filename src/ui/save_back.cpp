// SPDX-License-Identifier: MIT
#include "ui/save_back.h"

#include "files/container_sniff.h"
#include "files/open_command.h"

namespace qelp {

std::optional<AudioFileType> saveBackType(const std::string& path) {
  if (path.empty() || !isAudioFileName(path)) return std::nullopt;
  // The first bytes of a regular file; a FIFO or a file that is gone gives none.
  const std::optional<SniffedContainer> content = sniffContainerFile(path);
  if (!content) return std::nullopt;
  const std::string extension = path.substr(path.rfind('.') + 1);
  const bool caf = extension == "caf" || extension == "CAF";
  if (caf && *content == SniffedContainer::Caf) return AudioFileType::kCaf;
  if (!caf && *content == SniffedContainer::Aifc) return AudioFileType::kAiffC;
  return std::nullopt;
}

}  // namespace qelp
