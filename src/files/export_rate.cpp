// SPDX-License-Identifier: MIT
#include "files/export_rate.h"

#include <cmath>

namespace qelp {

ExportRateStream::ExportRateStream(double inRate, double outRate) : ratio_(outRate / inRate) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_error_t problem = nullptr;
  soxr_ = soxr_create(inRate, outRate, 1, &problem, &io, &quality, nullptr);
  if (problem != nullptr) {
    error_ = problem;
    soxr_delete(soxr_);
    soxr_ = nullptr;
  }
}

ExportRateStream::~ExportRateStream() {
  soxr_delete(soxr_);
}

bool ExportRateStream::convert(std::span<const float> in, bool last, std::vector<float>& out) {
  out.clear();
  // Room for this block's share and the converter's delay; a full buffer is
  // simply drained again.
  const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(in.size()) * ratio_)) + 4096;
  std::vector<float> block(room);
  size_t at = 0;
  while (at < in.size()) {
    size_t used = 0;
    size_t made = 0;
    if (soxr_error_t e = soxr_process(soxr_, in.data() + at, in.size() - at, &used, block.data(),
                                      block.size(), &made)) {
      error_ = e;
      return false;
    }
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(made));
    at += used;
    if (used == 0 && made == 0) break;
  }
  if (!last) return true;
  // A null input tells libsoxr the input has ended: it gives back its tail.
  for (;;) {
    size_t made = 0;
    if (soxr_error_t e = soxr_process(soxr_, nullptr, 0, nullptr, block.data(), block.size(), &made)) {
      error_ = e;
      return false;
    }
    if (made == 0) return true;
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(made));
  }
}

}  // namespace qelp
