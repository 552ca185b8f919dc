// SPDX-License-Identifier: MIT
// The log's levels: a sink installed at info level hears logInfo and not
// logf; one installed without a level (qelp-batch -v, the tests) hears both.
// Loads and saves log from worker threads: every line arrives whole.

#include "core/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// The sink here is a plain string, as the tests' captures are: the log must
// hand it one line at a time, whichever thread writes.
TEST_F(LogTest, LinesFromSeveralThreadsArriveWhole) {
  setLogSink([this](std::string_view text) { heard += text; });
  constexpr int kThreads = 4;
  constexpr int kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) logf("thread %d line %05d end\n", t, i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  setLogSink({});

  std::vector<int> next(kThreads, 0);
  size_t at = 0;
  int lines = 0;
  while (at < heard.size()) {
    const size_t end = heard.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    int t = -1;
    int i = -1;
    char tail[8] = {};
    ASSERT_EQ(
        std::sscanf(heard.substr(at, end - at).c_str(), "thread %d line %d %3s", &t, &i, tail), 3)
        << heard.substr(at, end - at);
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);  // in order within each thread
    EXPECT_STREQ(tail, "end");
    at = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

// Once setLogSink returns, the sink it replaced is never called again: a
// sink may capture what its installer is about to destroy.
TEST_F(LogTest, ReplacedSinkIsNeverCalledAgain) {
  std::atomic<bool> stop{false};
  std::atomic<int> lateCalls{0};
  std::thread writer([&stop] {
    while (!stop.load()) logf("x\n");
  });
  std::shared_ptr<std::atomic<bool>> retired;
  for (int i = 0; i < 500; ++i) {
    auto mine = std::make_shared<std::atomic<bool>>(false);
    setLogSink([mine, &lateCalls](std::string_view) {
      if (mine->load()) ++lateCalls;
    });
    if (retired) retired->store(true);
    retired = mine;
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(lateCalls.load(), 0);
}

}  // namespace
}  // namespace qelp
