// The log's levels: a sink installed at info level hears logInfo and not
// logf; one installed without a level (qelp-batch -v, the tests) hears both.

#include "core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace qelp {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { setLogSink({}); }
  void install(LogLevel minimum) {
    setLogSink([this](std::string_view text) { heard += text; }, minimum);
  }
  std::string heard;
};

TEST_F(LogTest, InfoSinkDropsDebugLines) {
  install(LogLevel::kInfo);
  logf("debug %d\n", 1);
  logInfo("Version Minor = %d\n", 18);
  EXPECT_EQ(heard, "Version Minor = 18\n");
}

TEST_F(LogTest, DefaultLevelKeepsEveryLineInOrder) {
  setLogSink([this](std::string_view text) { heard += text; });
  logf("a %s\n", "debug");
  logInfo("b %s\n", "info");
  EXPECT_EQ(heard, "a debug\nb info\n");
}

TEST_F(LogTest, EmptySinkDiscards) {
  setLogSink({}, LogLevel::kDebug);
  logf("nothing\n");
  logInfo("nothing\n");
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace qelp
