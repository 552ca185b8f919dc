// SPDX-License-Identifier: MIT
#include "core/system_version.h"

#include <gtest/gtest.h>

namespace qelp {
namespace {

TEST(SystemVersion, MinorNumberOfAKernelRelease) {
  struct Case {
    const char* release;
    int32_t minor;
  };
  for (const Case& c : {Case{"6.1.0-18-amd64", 1}, Case{"5.15.153.1-microsoft", 15},
                        Case{"4.9", 9}, Case{"6", 0}, Case{"", 0}, Case{"x.1", 0},
                        Case{"6.x", 0}}) {
    EXPECT_EQ(versionMinorOf(c.release), c.minor) << c.release;
  }
  EXPECT_EQ(versionMinorOf(nullptr), 0);
  // The running system's number is not known here, so only its sign is checked.
  EXPECT_GE(readVersionMinor(), 0);
}

}  // namespace
}  // namespace qelp
