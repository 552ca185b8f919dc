// SPDX-License-Identifier: MIT
#pragma once
// libsndfile reading an InputSource through its virtual I/O: the file that
// was opened once (or the bytes a stream held) is all libsndfile sees, so no
// second open of the path can block on a FIFO or find another file.

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "files/container_header.h"
#include "files/input_source.h"

namespace qelp {

class SndFileInput {
 public:
  // Opens `input` (which must outlive this object); check ok(). With
  // `openEndedData`, libsndfile sees that size in the CAF data chunk's size
  // field instead of -1, which it refuses: the stream is read to its end.
  explicit SndFileInput(const InputSource& input,
                        std::optional<ContainerHeader::SizeField> openEndedData = std::nullopt);
  SndFileInput(const SndFileInput&) = delete;
  SndFileInput& operator=(const SndFileInput&) = delete;
  ~SndFileInput();

  bool ok() const { return file_ != nullptr; }
  SNDFILE* get() const { return file_; }
  const SF_INFO& info() const { return info_; }
  // Where libsndfile's next read of the input starts.
  uint64_t position() const { return static_cast<uint64_t>(cursor_.at); }

 private:
  struct Cursor {
    const InputSource* input = nullptr;
    sf_count_t at = 0;
    // Bytes shown in place of the stored ones from `patchAt` on.
    std::optional<uint64_t> patchAt;
    std::array<unsigned char, 8> patch{};
  };
  Cursor cursor_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
};

}  // namespace qelp
