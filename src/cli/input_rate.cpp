/*
 * Opens a file with libsndfile just long enough to take its declared sample rate, reading no
 * samples.
 */
#include "cli/input_rate.h"

#include <sndfile.h>

namespace qelp::batch {

std::optional<double> audioFileRate(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return std::nullopt;
  sf_close(file);
  return static_cast<double>(info.samplerate);
}

}  // namespace qelp::batch
