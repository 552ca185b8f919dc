// SPDX-License-Identifier: MIT
#pragma once
// libsndfile stamps an AIFF file's PEAK chunk with the second it was written,
// so two saves of the same samples differ there when a second boundary falls
// between them. Comparisons of whole files blank that field first.

#include <cstring>
#include <string>

namespace qelp::test {

// The bytes with the PEAK chunk's time stamp (after its 4-byte version) set
// to zero; unchanged when there is no PEAK chunk.
inline std::string withoutPeakTime(std::string bytes) {
  const size_t peak = bytes.find("PEAK");
  if (peak != std::string::npos && peak + 16 <= bytes.size()) {
    std::memset(bytes.data() + peak + 12, 0, 4);
  }
  return bytes;
}

}  // namespace qelp::test
