#pragma once
// libsndfile reading an InputSource through its virtual I/O: the file that
// was opened once (or the bytes a stream held) is all libsndfile sees, so no
// second open of the path can block on a FIFO or find another file.

#include <sndfile.h>

#include <memory>

#include "files/input_source.h"

namespace qelp {

class SndFileInput {
 public:
  // Opens `input` (which must outlive this object); check ok().
  explicit SndFileInput(const InputSource& input);
  SndFileInput(const SndFileInput&) = delete;
  SndFileInput& operator=(const SndFileInput&) = delete;
  ~SndFileInput();

  bool ok() const { return file_ != nullptr; }
  SNDFILE* get() const { return file_; }
  const SF_INFO& info() const { return info_; }

 private:
  struct Cursor {
    const InputSource* input = nullptr;
    sf_count_t at = 0;
  };
  Cursor cursor_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
};

}  // namespace qelp
