// SPDX-License-Identifier: MIT
#pragma once
// The rate change of an export: libsoxr's very-high-quality recipe, fed in
// blocks, so that an hour of sound never needs a whole converted copy.

#include <soxr.h>

#include <span>
#include <string>
#include <vector>

namespace qelp {

class ExportRateStream {
 public:
  ExportRateStream(double inRate, double outRate);
  ~ExportRateStream();
  ExportRateStream(const ExportRateStream&) = delete;
  ExportRateStream& operator=(const ExportRateStream&) = delete;

  bool ok() const { return soxr_ != nullptr; }
  const std::string& error() const { return error_; }

  // Converts `in` and replaces `out` with what the converter gives back for
  // it; with `last`, also everything it still holds. False on a libsoxr
  // error (error() says which).
  bool convert(std::span<const float> in, bool last, std::vector<float>& out);

 private:
  soxr_t soxr_ = nullptr;
  double ratio_ = 1.0;
  std::string error_;
};

}  // namespace qelp
