// SPDX-License-Identifier: MIT
#include "playback/check_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alerts.h"
#include "core/audio_format.h"
#include "core/fatal.h"
#include "emulator.h"

namespace qelp {
namespace {

TEST(CheckErrorCodeText, FourPrintableBytesInQuotesOtherwiseSignedDecimal) {
  struct Case {
    int32_t status;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-50, "-50"},
      {static_cast<int32_t>(fourCC("fmt?")), "'fmt?'"},
      {static_cast<int32_t>(fourCC("!dat")), "'!dat'"},
      {static_cast<int32_t>(fourCC("~ ~ ")), "'~ ~ '"},
      {0x41424301, "1094861569"},                          // last byte is a control character
      {0x7F414243, "2134983235"},                          // DEL is not printable
      {static_cast<int32_t>(0xC1424344u), "-1052622012"},  // nor is a byte above 0x7E
      {8, "8"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorCodeText(c.status), c.text) << c.status;
}

TEST(CheckErrorMessage, OperationCodeInParenthesesThenApplicationWillQuit) {
  EXPECT_EQ(fatalErrorMessage(-50, "Couldn't initialize output unit"),
            "Couldn't initialize output unit (-50)\nApplication will quit");
  EXPECT_EQ(fatalErrorMessage(static_cast<int32_t>(fourCC("nope")),
                              "MIDI Client Create Error\nRelaunch Application:"),
            "MIDI Client Create Error\nRelaunch Application: ('nope')\nApplication will quit");
}

TEST(CheckError, StatusZeroReturnsWithoutAnyReport) {
  struct Counting final : AlertPresenter {
    void showAlert(AlertStyle, std::string_view, std::string_view, std::string_view) override {
      ++shown;
    }
    int shown = 0;
  } alerts;
  setAlertPresenter(&alerts);
  ::testing::internal::CaptureStderr();
  CheckError(0, "AudioUnitSetProperty failed");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  setAlertPresenter(nullptr);
  EXPECT_EQ(alerts.shown, 0);
}

// The alert in the child reports on standard error, where the death test
// can see it.
struct AlertOnStderr final : AlertPresenter {
  void showAlert(AlertStyle style, std::string_view title, std::string_view message,
                 std::string_view) override {
    std::fprintf(stderr, "[alert %s] %.*s / %.*s\n",
                 style == AlertStyle::Critical ? "critical" : "warning",
                 static_cast<int>(title.size()), title.data(), static_cast<int>(message.size()),
                 message.data());
  }
};

// The threadsafe style runs the child by starting this program again; in a
// cross build that start goes through the emulator the tests run under.
class EmulatedRerun {
 public:
  EmulatedRerun() {
    std::vector<std::string> argv = test::emulatorWords();
    if (argv.empty()) return;
    const std::vector<std::string> own = ::testing::internal::GetArgvs();
    argv.insert(argv.end(), own.begin(), own.end());
    ::testing::internal::SetInjectableArgvs(argv);
    set_ = true;
  }
  ~EmulatedRerun() {
    if (set_) ::testing::internal::ClearInjectableArgvs();
  }
  EmulatedRerun(const EmulatedRerun&) = delete;
  EmulatedRerun& operator=(const EmulatedRerun&) = delete;

 private:
  bool set_ = false;
};

// What the window's and qelp-batch's main install before anything may fail.
[[noreturn]] void exitLikeMain(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

TEST(CheckErrorDeathTest, FailureReportsAndMainsHandlerEndsTheProcessWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const EmulatedRerun rerun;
  EXPECT_EXIT(
      {
        static AlertOnStderr alerts;
        setAlertPresenter(&alerts);
        setFatalHandler(&exitLikeMain);
        CheckError(-50, "AudioUnitGetProperty failed");
      },
      ::testing::ExitedWithCode(1),
      "Error: AudioUnitGetProperty failed \\(-50\\)\n"
      "\\[alert critical\\] QELP: Error: / AudioUnitGetProperty failed \\(-50\\)\n"
      "Application will quit");
}

// The library reports and hands the status on; it does not end the process:
// without a handler the failure comes back as a FatalError.
TEST(CheckError, FailureWithoutAHandlerReportsThenThrowsStatusOne) {
  struct Counting final : AlertPresenter {
    void showAlert(AlertStyle, std::string_view title, std::string_view message,
                   std::string_view) override {
      seen = std::string(title) + " / " + std::string(message);
    }
    std::string seen;
  } alerts;
  setAlertPresenter(&alerts);
  ::testing::internal::CaptureStderr();
  int status = 0;
  try {
    CheckError(-50, "AudioUnitGetProperty failed");
  } catch (const FatalError& e) {
    status = e.status();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: AudioUnitGetProperty failed (-50)\n");
  setAlertPresenter(nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(alerts.seen, "QELP: Error: / AudioUnitGetProperty failed (-50)\nApplication will quit");
}

// A handler that returns does not let the failed call go on either.
TEST(Fatal, AHandlerThatReturnsIsFollowedByTheThrow) {
  static int handled = 0;
  setFatalHandler([](int status) { handled = status; });
  EXPECT_THROW(fatal(255), FatalError);
  setFatalHandler(nullptr);
  EXPECT_EQ(handled, 255);
}

}  // namespace
}  // namespace qelp
