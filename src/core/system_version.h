// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace qelp {

// The minor number of the running kernel's release ("6.1.0-18" gives 1), 0
// when it cannot be read. The effect sheets choose their presentation by it.
int32_t readVersionMinor();

// The minor number in a release text such as "6.1.0-18-amd64", 0 when there is none.
int32_t versionMinorOf(const char* release);

}  // namespace qelp
