#pragma once
#include <optional>
#include <string>

namespace qelp::batch {

// The sample rate an audio file declares, nullopt when it cannot be read.
std::optional<double> audioFileRate(const std::string& path);

}  // namespace qelp::batch
