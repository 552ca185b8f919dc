#pragma once
// The sample rate exactly as a CAF or AIFF header stores it. libsndfile
// reports rates as whole numbers; the reader accepts only a rate that equals
// the run's rate exactly, so it reads the stored value itself.

#include <optional>
#include <string>

namespace qelp {

// CAF: the 64-bit float of the 'desc' chunk, which the format puts first.
std::optional<double> cafSampleRate(const std::string& path);

// AIFF and AIFF-C: the 80-bit extended float of the 'COMM' chunk.
std::optional<double> aiffSampleRate(const std::string& path);

// The 80-bit extended float in big-endian byte order, as AIFF stores it,
// rounded to double.
double extendedToDouble(const unsigned char (&bytes)[10]);

}  // namespace qelp
