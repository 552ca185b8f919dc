// SPDX-License-Identifier: MIT
// The raw sample reader: sample count, byte order, non-finite values, the file
// label, the diagnostic lines, and what happens to the buffer when a file
// cannot be used.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "files/raw_reader.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;
using test::floatOfBits;

// The expected values are bit patterns, so that negative zero, denormals and zeroed NaNs can be
// told apart exactly. The bytes are listed in file order.
struct RawCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool swap;
  std::vector<uint32_t> expectedBits;
};

class RawSamples : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawSamples, LoadAsExpected) {
  const RawCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir / "raw.dat";
  test::writeBytes(path, c.bytes);
  AppState app;
  openFile(app, path.c_str(), c.swap);
  const std::vector<float> got = test::publishedSamples(app);
  // The count is checked with ASSERT because the loop below indexes expectedBits by the loaded
  // size.
  ASSERT_EQ(got.size(), c.expectedBits.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(bitsOf(got[i]), c.expectedBits[i]) << "sample " << i;
  }
}

// On a little-endian host the bytes 00 00 80 3f read as 0x3f800000, which is 1.0. For
// NaNInHostOrderIsNumberSwapped the host order gives 0x7f80007f, a NaN, and the reversed order
// 0x7f00807f, a finite number, so the non-finite check has to come after the swap. 0x7f7fffff is
// the last value below infinity and must survive.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RawSamples,
    ::testing::Values(
        RawCase{"OneIsHostOrder", {0x00, 0x00, 0x80, 0x3f}, false, {0x3f800000}},
        RawCase{
            "TrailingBytesIgnored", {0x00, 0x00, 0x80, 0x3f, 'a', 'b', 'c'}, false, {0x3f800000}},
        RawCase{"SwapReadsBigEndian", {0x3f, 0x80, 0x00, 0x00}, true, {0x3f800000}},
        RawCase{"SwapOfHostOne", {0x00, 0x00, 0x80, 0x3f}, true, {0x0000803f}},
        RawCase{"NaNBecomesZero", {0x00, 0x00, 0xc0, 0x7f}, false, {0}},
        RawCase{"SwappedNaNBecomesZero", {0x7f, 0xc0, 0x00, 0x01}, true, {0}},
        RawCase{"InfinitiesBecomeZero",
                {0x00, 0x00, 0x80, 0x7f, 0x00, 0x00, 0x80, 0xff},
                false,
                {0, 0}},
        // Only the final byte order counts: these bytes are a NaN in host
        // order but an ordinary number once reversed.
        RawCase{"NaNInHostOrderIsNumberSwapped", {0x7f, 0x00, 0x80, 0x7f}, true, {0x7f00807f}},
        RawCase{"DenormalAndNegativeZeroKept",
                {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
                false,
                {0x00000001, 0x80000000}},
        RawCase{"LargestFloatKept", {0xff, 0xff, 0x7f, 0x7f}, false, {0x7f7fffff}}),
    [](const auto& info) { return std::string(info.param.name); });

// Big enough to cross the reader's slice boundaries with a ragged end.
TEST(RawReader, LongFileMatchesSampleBySampleDefinition) {
  test::TempDir dir;
  const std::string path = dir / "long.dat";
  // 524288 + 37 samples, a little over 2 MiB, so the end does not fall on a power of two.
  const size_t count = (size_t{1} << 19) + 37;
  std::vector<float> stored = test::varietyOfSamples(count, 7);
  for (size_t i = 0; i < count; i += 101) stored[i] = std::numeric_limits<float>::quiet_NaN();
  // The two strides share no factor, so the bad values land at varied offsets. Where both hit the
  // same index, the infinity written last stays.
  for (size_t i = 50; i < count; i += 997) stored[i] = -std::numeric_limits<float>::infinity();
  test::writeFloats(path, stored);

  for (const bool swap : {false, true}) {
    // A new state for each byte order, so the second pass cannot succeed on the buffer the first
    // one left.
    AppState app;
    openFile(app, path.c_str(), swap);
    const BufferView view = app.current();
    ASSERT_EQ(view.fBuffersize, static_cast<int64_t>(count));
    for (size_t i = 0; i < count; ++i) {
      // The expected value is swapped first and stripped second. With swap on, a stored quiet NaN
      // 0x7fc00000 becomes 0x0000c07f, an ordinary denormal that must be kept, not zeroed.
      const float x = swap ? CASwapFloat32BigToHost(stored[i]) : stored[i];
      ASSERT_EQ(bitsOf(view.fBuffer[i]), bitsOf(stripeNaN(x)))
          << "sample " << i << " swap " << swap;
    }
    // The spare samples behind the counted length are zero.
    for (int64_t i = 0; i < kLoadSpareSamples; ++i) ASSERT_EQ(bitsOf(view.fBuffer[count + i]), 0u);
  }
}

TEST(RawReader, StripeNaNZeroesEveryNonFiniteValue) {
  EXPECT_EQ(stripeNaN(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(stripeNaN(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(stripeNaN(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(stripeNaN(-2.5f), -2.5f);
  // Compared as bits because -0.0 equals 0.0 as a float, and a lost sign would go unnoticed.
  EXPECT_EQ(bitsOf(stripeNaN(-0.0f)), 0x80000000u);
  EXPECT_EQ(bitsOf(CASwapFloat32BigToHost(1.0f)), 0x0000803fu);
  EXPECT_EQ(CASwapFloat32HostToBig(CASwapFloat32HostToBig(0.3f)), 0.3f);
}

struct LabelCase {
  const char* name;
  // A std::string rather than a C string, since some cases contain zero bytes.
  std::string contents;
  std::string label;
};

class FileLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(FileLabel, IsTheFirstLine) {
  test::TempDir dir;
  const std::string path = dir / "labelled.dat";
  test::writeText(path, GetParam().contents);
  AppState app;
  EXPECT_EQ(std::string(openFile(app, path.c_str(), false)), GetParam().label);
}

// The label keeps its newline, stops at the first zero byte and holds at most 999 bytes. The
// "ab\0cdefg\n" case passes its length of 9 because the text would otherwise be cut at the zero.
// Eight zero bytes are two valid samples with an empty label, so an empty label does not mean a
// failed load.
INSTANTIATE_TEST_SUITE_P(
    Texts, FileLabel,
    ::testing::Values(LabelCase{"LineWithNewline", "take 1\nmore bytes here", "take 1\n"},
                      LabelCase{"AtMost999Bytes", std::string(2000, 'A'), std::string(999, 'A')},
                      LabelCase{"EndsAtZeroByte", std::string("ab\0cdefg\n", 9), "ab"},
                      LabelCase{"StartsWithZeroSample", std::string(8, '\0'), ""},
                      LabelCase{"NoNewlineShortFile", "abcdefg", "abcdefg"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each read keeps its own label, so that loads on different threads (or one
// kept while the next is read) do not share one.
TEST_P(FileLabel, ReadKeepsItsOwnLabel) {
  test::TempDir dir;
  const std::string path = dir / "labelled.dat";
  const std::string other = dir / "other.dat";
  test::writeText(path, GetParam().contents);
  test::writeText(other, "another label\nwith bytes");
  const FileLoad first = readRawFile(path.c_str(), false);
  // The second read runs before the first label is checked, so a buffer shared between reads would
  // show the other file's text in first.status.
  const FileLoad second = readRawFile(other.c_str(), false);
  EXPECT_EQ(first.status, GetParam().label);
  EXPECT_EQ(second.status, "another label\n");
}

TEST(RawReader, LogsTheDiagnosticLinesInOrder) {
  test::TempDir dir;
  const std::string path = dir / "two.dat";
  test::writeText(path, "hi\nabcde");  // 9 bytes: two samples
  AppState app;
  test::LogCapture log;
  openFile(app, path.c_str(), false);
  // The label is printed with its own newline and the line then adds another, hence the two at the
  // end.
  EXPECT_EQ(log.text(), "File " + path + ": 2\t values\n\nBuffer read!\nS = hi\n\n");
}

// A file that cannot be used leaves the buffer that was loaded before.
struct UnusableCase {
  const char* name;
  // Selects what the test puts at the path before loading. For kMissing it creates nothing.
  enum { kMissing, kEmpty, kThreeBytes, kDirectory } kind;
  const char* status;
  // PATH in this text stands for the real path, which is known only once the temporary directory
  // exists.
  const char* log;
  // The readable explanation, kept apart from the short status code: both size cases share
  // size_error and one reason, while the two "error" cases differ in their reason.
  const char* reason;
};

class UnusableFile : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableFile, KeepsThePreviousBuffer) {
  const UnusableCase& c = GetParam();
  test::TempDir dir;
  std::string path = dir / "input.dat";
  switch (c.kind) {
    case UnusableCase::kMissing:
      break;
    case UnusableCase::kEmpty:
      test::writeBytes(path, {});
      break;
    case UnusableCase::kThreeBytes:
      test::writeBytes(path, {1, 2, 3});
      break;
    case UnusableCase::kDirectory:
      path = dir.path();
      break;
  }
  AppState app;
  test::publish(app, {0.25f, -0.5f});
  const BufferView before = app.current();
  const uint64_t generation = app.buffer.generation();

  // Read once directly, since openFile returns the status without the reason. This happens before
  // the log capture starts, so its lines do not enter the comparison below.
  const FileLoad load = readRawFile(path.c_str(), false);
  EXPECT_EQ(load.reason, c.reason);
  test::LogCapture log;
  EXPECT_STREQ(openFile(app, path.c_str(), false), c.status);
  EXPECT_EQ(app.buffer.generation(), generation);
  // The address must match too: the old block itself stays published, not an equal copy of it.
  EXPECT_EQ(app.current().fBuffer, before.fBuffer);
  EXPECT_EQ(test::publishedSamples(app), (std::vector<float>{0.25f, -0.5f}));
  std::string expectedLog = c.log;
  // The two "error" logs name no path, so the replacement is skipped for them.
  if (const size_t at = expectedLog.find("PATH"); at != std::string::npos) {
    expectedLog.replace(at, 4, path);
  }
  EXPECT_EQ(log.text(), expectedLog);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableFile,
    ::testing::Values(UnusableCase{"Missing", UnusableCase::kMissing, "error",
                                   "error: No such file or directory\nS = error\n",
                                   "No such file or directory"},
                      UnusableCase{"Empty", UnusableCase::kEmpty, "size_error",
                                   "File PATH: 0\t values\n\n", "shorter than one sample (4 bytes)"},
                      UnusableCase{"ThreeBytes", UnusableCase::kThreeBytes, "size_error",
                                   "File PATH: 0\t values\n\n", "shorter than one sample (4 bytes)"},
                      UnusableCase{"Directory", UnusableCase::kDirectory, "error",
                                   "error: Is a directory\nS = error\n", "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes after the last whole sample are left out, and the user is told.
TEST(RawReader, TrailingBytesAreNamedInAWarning) {
  test::TempDir dir;
  struct Case {
    size_t bytes;
    const char* warning;
  };
  // 8, 9 and 11 bytes all hold two whole samples, with 0, 1 and 3 bytes left over. The warning has
  // a singular and a plural wording, and no remainder means no warning.
  for (const Case& c : {Case{8, ""},
                        Case{9, "the last byte is not a whole 4-byte sample and was ignored"},
                        Case{11, "the last 3 bytes are not a whole 4-byte sample and were ignored"}}) {
    const std::string path = dir / "odd.dat";
    test::writeBytes(path, std::vector<uint8_t>(c.bytes, 0));
    test::LogCapture log;
    const FileLoad load = readRawFile(path.c_str(), false);
    ASSERT_TRUE(load.block.has_value());
    EXPECT_EQ(load.block->size(), 2);
    EXPECT_EQ(load.warning, c.warning);
    // One check covers both directions: a warning must be logged when there is one, and for the
    // even file no empty "warning: " line may appear.
    EXPECT_EQ(log.contains(std::string("warning: ") + c.warning + "\n"), *c.warning != '\0')
        << log.text();
  }
}

TEST(RawReader, FileTooLargeForMemoryKeepsBufferAndSaysWhy) {
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  overcommit >> mode;
  // In mode 1 Linux grants allocations without weighing them against memory, so the failure this
  // test needs would not come. If the setting cannot be read, mode stays 0 and the test goes on.
  if (mode == 1) GTEST_SKIP() << "memory overcommit is unlimited here";
  test::TempDir dir;
  const std::string path = dir / "huge.dat";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // 8 TiB of holes: no disk space used, far more than any machine's memory.
  const bool sized = ftruncate(fd, off_t{1} << 43) == 0;
  close(fd);
  if (!sized) GTEST_SKIP() << "this file system does not hold an 8 TiB sparse file";

  AppState app;
  test::publish(app, {0.5f});
  test::LogCapture log;
  EXPECT_STREQ(openFile(app, path.c_str(), false), "error");
  EXPECT_EQ(test::publishedSamples(app), std::vector<float>{0.5f});
  // 2^43 bytes divided by 4 is 2^41, or 2199023255552 samples. The message gives the count in
  // samples, not bytes.
  EXPECT_TRUE(log.contains("not enough memory for 2199023255552 samples")) << log.text();
}

TEST(RawReader, GetSizeCountsWholeValuesAndRewinds) {
  test::TempDir dir;
  const std::string path = dir / "eleven.dat";
  test::writeText(path, "0123456789A");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Starts in the middle of the file to show that the position does not affect the count and that
  // it ends at the beginning. Eleven bytes hold two whole values, with three left over.
  std::fseek(f, 5, SEEK_SET);
  EXPECT_EQ(getSize(f, path.c_str()), 2u);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  EXPECT_EQ(getSize(nullptr, "none"), 0u);
}

TEST(RawReader, GetSizeOfUnseekableStreamIsZero) {
  std::FILE* pipe = popen("printf abcdefgh", "r");
  ASSERT_NE(pipe, nullptr);
  // The pipe would deliver 8 bytes, enough for two values, but its length cannot be found by
  // seeking, so the count is 0.
  EXPECT_EQ(getSize(pipe, "pipe"), 0u);
  pclose(pipe);
}

}  // namespace
}  // namespace qelp
