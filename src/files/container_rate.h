#pragma once
// The sample rate exactly as an AIFF header stores it: libsndfile reports
// rates as whole numbers, and the reader accepts only a rate that equals the
// run's rate exactly, so container_header reads the stored value itself.

namespace qelp {

// The 80-bit extended float in big-endian byte order, as AIFF stores it,
// rounded to double.
double extendedToDouble(const unsigned char (&bytes)[10]);

}  // namespace qelp
