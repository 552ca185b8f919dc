// SPDX-License-Identifier: MIT
// Path pieces and file URLs as the readers and the writer use them.

#include "files/file_url.h"
#include "files/container_rate.h"
#include "test_support.h"

namespace qelp {
namespace {

TEST(FileURL, LastComponentAndExtension) {
  EXPECT_EQ(lastPathComponent("/a/b/c.caf"), "c.caf");
  EXPECT_EQ(lastPathComponent("/a/b/dir/"), "dir");
  EXPECT_EQ(lastPathComponent("plain"), "plain");
  // The root has no component after its slash, so it stands for itself, while a slash after a name
  // is dropped.
  EXPECT_EQ(lastPathComponent("/"), "/");
  EXPECT_EQ(pathExtension("/a/take.2.aif"), "aif");
  // Only the last component counts: the dot in the directory name gives no extension.
  EXPECT_EQ(pathExtension("/a.caf/take"), "");
  EXPECT_EQ(pathExtension("/a/noext"), "");
  EXPECT_EQ(pathExtension("/a/trailing."), "");
}

TEST(FileURL, EscapesWhatAFileURLPathEscapes) {
  EXPECT_EQ(percentEncodePath("my file.caf"), "my%20file.caf");
  EXPECT_EQ(percentEncodePath("a-b_c.d~e!$&'()*+,;=:@/f"), "a-b_c.d~e!$&'()*+,;=:@/f");
  EXPECT_EQ(percentEncodePath("100%#?[]\"<>\\^`{|}"),
            "100%25%23%3F%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D");
  // Escaping goes byte by byte, so the two UTF-8 bytes of é become two escapes.
  EXPECT_EQ(percentEncodePath("caf\xc3\xa9"), "caf%C3%A9");  // UTF-8 é
  EXPECT_EQ(percentEncodePath(std::string("\x01\x7f", 2)), "%01%7F");
}

TEST(FileURL, IsAbsolute) {
  EXPECT_EQ(fileURL("/tmp/a b.caf"), "file:///tmp/a%20b.caf");
  const std::string relative = fileURL("x y.aif");
  // The absolute part depends on the working directory, so only the start and the last component
  // are compared.
  EXPECT_EQ(relative.rfind("file:///", 0), 0u) << relative;
  EXPECT_EQ(lastPathComponent(relative), "x%20y.aif");
}

// Sign and exponent fill two bytes, biased by 16383, then a 64-bit mantissa with an explicit
// leading one: 0x400e gives 2^15, which makes the top mantissa bytes 0xbb80 read as 48000.
TEST(ContainerRate, ExtendedFloatToDouble) {
  // 48000 and 44100 as AIFF stores them.
  const unsigned char r48000[10] = {0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0};
  const unsigned char r44100[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
  const unsigned char half[10] = {0x3f, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0};
  // The top bit is the sign; exponent 0x4000 gives 2^1, hence -2.
  const unsigned char negative[10] = {0xc0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0};
  const unsigned char zero[10] = {};
  EXPECT_EQ(extendedToDouble(r48000), 48000.0);
  EXPECT_EQ(extendedToDouble(r44100), 44100.0);
  EXPECT_EQ(extendedToDouble(half), 0.5);
  EXPECT_EQ(extendedToDouble(negative), -2.0);
  EXPECT_EQ(extendedToDouble(zero), 0.0);
}

}  // namespace
}  // namespace qelp
