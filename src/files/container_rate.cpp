#include "files/container_rate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace qelp {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint64_t bigEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

bool readExactly(std::FILE* f, void* into, size_t bytes) {
  return std::fread(into, 1, bytes, f) == bytes;
}

// Chunks a malformed AIFF may chain before 'COMM' before the search gives up.
constexpr int kMaxChunks = 4096;

}  // namespace

double extendedToDouble(const unsigned char (&bytes)[10]) {
  const bool negative = (bytes[0] & 0x80) != 0;
  const int exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
  const uint64_t mantissa = bigEndian(bytes + 2, 8);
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

std::optional<double> cafSampleRate(const std::string& path) {
  File f(std::fopen(path.c_str(), "rbe"));
  if (!f) return std::nullopt;
  unsigned char head[28];
  if (!readExactly(f.get(), head, sizeof head)) return std::nullopt;
  if (std::memcmp(head, "caff", 4) != 0 || std::memcmp(head + 8, "desc", 4) != 0) {
    return std::nullopt;
  }
  const uint64_t bits = bigEndian(head + 20, 8);
  double rate;
  std::memcpy(&rate, &bits, sizeof rate);
  return rate;
}

std::optional<double> aiffSampleRate(const std::string& path) {
  File f(std::fopen(path.c_str(), "rbe"));
  if (!f) return std::nullopt;
  unsigned char head[12];
  if (!readExactly(f.get(), head, sizeof head)) return std::nullopt;
  if (std::memcmp(head, "FORM", 4) != 0 ||
      (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0)) {
    return std::nullopt;
  }
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    unsigned char header[8];
    if (!readExactly(f.get(), header, sizeof header)) return std::nullopt;
    const uint64_t size = bigEndian(header + 4, 4);
    if (std::memcmp(header, "COMM", 4) == 0) {
      unsigned char comm[18];
      if (size < sizeof comm || !readExactly(f.get(), comm, sizeof comm)) return std::nullopt;
      unsigned char extended[10];
      std::memcpy(extended, comm + 8, sizeof extended);
      return extendedToDouble(extended);
    }
    // Chunks are padded to an even length.
    const uint64_t skip = size + (size & 1);
    if (fseeko(f.get(), static_cast<off_t>(skip), SEEK_CUR) != 0) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qelp
