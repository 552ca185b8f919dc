// SPDX-License-Identifier: MIT
#include "files/container_rate.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/audio_format.h"

namespace qelp {

double extendedToDouble(const unsigned char (&bytes)[10]) {
  const bool negative = (bytes[0] & 0x80) != 0;
  const int exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | bytes[i];
  double magnitude;
  if (exponent == 0x7fff) {
    magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
  } else {
    // The mantissa carries its integer bit explicitly: value = m * 2^(e - 16383 - 63).
    magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -magnitude : magnitude;
}

void doubleToExtended(double value, unsigned char (&bytes)[10]) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // in [0.5, 1)
  // The integer bit is explicit: the 53 bits of the double's mantissa are the
  // top of the 64.
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
  const int biased = exponent - 1 + 16383;
  bytes[0] = static_cast<unsigned char>((biased >> 8) & 0x7f);
  bytes[1] = static_cast<unsigned char>(biased & 0xff);
  for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<unsigned char>(mantissa >> (56 - 8 * i));
}

namespace {

bool readAt(int fd, void* into, size_t bytes, off_t at) {
  const ssize_t n = pread(fd, into, bytes, at);
  if (n == static_cast<ssize_t>(bytes)) return true;
  if (n >= 0) errno = EINVAL;
  return false;
}

bool writeAt(int fd, const void* from, size_t bytes, off_t at) {
  const ssize_t n = pwrite(fd, from, bytes, at);
  if (n == static_cast<ssize_t>(bytes)) return true;
  if (n >= 0) errno = EIO;
  return false;
}

uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// CAF: 'caff', version, flags, then the 'desc' chunk, whose first field is
// the rate as a big-endian 64-bit float.
bool storeCafRate(int fd, double rate) {
  unsigned char head[12];
  if (!readAt(fd, head, sizeof head, 0)) return false;
  if (std::memcmp(head, "caff", 4) != 0 || std::memcmp(head + 8, "desc", 4) != 0) {
    errno = EINVAL;
    return false;
  }
  const auto bits = std::bit_cast<uint64_t>(rate);
  unsigned char stored[8];
  for (int i = 0; i < 8; ++i) stored[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  return writeAt(fd, stored, sizeof stored, 20);
}

// AIFF-C: the 'COMM' chunk among the first few (libsndfile puts 'FVER'
// before it): channels (2 bytes), frames (4), sample size (2), then the rate.
bool storeAiffRate(int fd, double rate) {
  constexpr int kChunksBeforeComm = 16;
  off_t at = 12;
  for (int chunk = 0; chunk < kChunksBeforeComm; ++chunk) {
    unsigned char header[8];
    if (!readAt(fd, header, sizeof header, at)) return false;
    if (std::memcmp(header, "COMM", 4) == 0) {
      unsigned char extended[10];
      doubleToExtended(rate, extended);
      return writeAt(fd, extended, sizeof extended, at + 8 + 8);
    }
    const uint32_t size = bigEndian32(header + 4);
    at += 8 + static_cast<off_t>(size) + static_cast<off_t>(size & 1);
  }
  errno = EINVAL;
  return false;
}

}  // namespace

bool storeExactRate(int fd, uint32_t fileType, double rate) {
  return fileType == kAudioFileCAFType ? storeCafRate(fd, rate) : storeAiffRate(fd, rate);
}

}  // namespace qelp
