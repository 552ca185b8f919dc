// SPDX-License-Identifier: MIT
#include "core/system_version.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>

namespace qelp {

// Takes the minor number out of the kernel release that uname reports; a failed call, or a text
// without digits, a dot and a digit at its start, gives 0.
int32_t versionMinorOf(const char* release) {
  if (release == nullptr) return 0;
  const char* p = release;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (p == release || *p != '.') return 0;
  ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  long minor = 0;
  // The bound stops at six digits, well within int32_t: 1234567 gives 123456.
  while (std::isdigit(static_cast<unsigned char>(*p)) && minor < 100000) {
    minor = minor * 10 + (*p - '0');
    ++p;
  }
  return static_cast<int32_t>(minor);
}

int32_t readVersionMinor() {
  utsname name{};
  if (uname(&name) != 0) return 0;
  return versionMinorOf(name.release);
}

}  // namespace qelp
