// SPDX-License-Identifier: MIT
#include "files/sndfile_input.h"

namespace qelp {

// Lets libsndfile read an InputSource through callbacks that share one Cursor, which holds the
// read position. Given a size for the data chunk, the read callback lays its eight bytes over
// whatever it reads at that offset, so the source itself stays unchanged.
SndFileInput::SndFileInput(const InputSource& input,
                           std::optional<ContainerHeader::SizeField> openEndedData) {
  cursor_.input = &input;
  if (openEndedData) {
    cursor_.patchAt = openEndedData->offset;
    for (int i = 0; i < 8; ++i) {
      cursor_.patch[static_cast<size_t>(i)] =
          static_cast<unsigned char>(openEndedData->size >> (56 - 8 * i));
    }
  }
  static SF_VIRTUAL_IO io = [] {
    SF_VIRTUAL_IO v{};
    v.get_filelen = [](void* user) -> sf_count_t {
      return static_cast<sf_count_t>(static_cast<Cursor*>(user)->input->size());
    };
    v.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      auto* c = static_cast<Cursor*>(user);
      const auto size = static_cast<sf_count_t>(c->input->size());
      sf_count_t base = 0;
      if (whence == SEEK_CUR) base = c->at;
      if (whence == SEEK_END) base = size;
      const sf_count_t to = base + offset;
      // A target before the start is refused and leaves the position alone; one past the end is
      // accepted.
      if (to < 0) return -1;
      c->at = to;
      return c->at;
    };
    v.read = [](void* into, sf_count_t count, void* user) -> sf_count_t {
      auto* c = static_cast<Cursor*>(user);
      if (count <= 0 || c->at < 0) return 0;
      const auto from = static_cast<uint64_t>(c->at);
      const size_t got = c->input->readAt(from, into, static_cast<size_t>(count));
      if (c->patchAt) {
        for (uint64_t k = 0; k < c->patch.size(); ++k) {
          const uint64_t byte = *c->patchAt + k;
          // With patchAt 60, a read from 56 puts patch[0] at into[4]. Testing against `got` keeps
          // a short read from being patched beyond its bytes.
          if (byte >= from && byte < from + got) {
            static_cast<unsigned char*>(into)[byte - from] = c->patch[k];
          }
        }
      }
      c->at += static_cast<sf_count_t>(got);
      return static_cast<sf_count_t>(got);
    };
    v.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    v.tell = [](void* user) -> sf_count_t { return static_cast<Cursor*>(user)->at; };
    return v;
  }();
  file_ = sf_open_virtual(&io, SFM_READ, &info_, &cursor_);
}

SndFileInput::~SndFileInput() {
  if (file_ != nullptr) sf_close(file_);
}

}  // namespace qelp
