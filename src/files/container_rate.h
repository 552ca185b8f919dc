// SPDX-License-Identifier: MIT
#pragma once
// The sample rate exactly as a CAF or AIFF header stores it. libsndfile reads
// and writes rates as whole numbers; the reader accepts only a rate that
// equals the run's rate exactly, so container_header reads the stored value
// itself, and the writer stores a rate with a fraction itself.

#include <cstdint>

namespace qelp {

// The 80-bit extended float in big-endian byte order, as AIFF stores it,
// rounded to double.
double extendedToDouble(const unsigned char (&bytes)[10]);

// The positive finite `value` as an 80-bit extended float, big-endian; exact,
// since the extended format holds every double.
void doubleToExtended(double value, unsigned char (&bytes)[10]);

// Overwrites the rate in the header libsndfile wrote into the open file `fd`
// ('caff' or 'AIFC' as `fileType`) with `rate` exactly. False when the
// header is not where it should be or the write fails (errno says why).
bool storeExactRate(int fd, uint32_t fileType, double rate);

}  // namespace qelp
