// SPDX-License-Identifier: MIT
// Fatal signals and the temporary file of a replacement: a child process
// starts a real replacement, writes part of it and is sent the signal; it
// must die of that signal and leave nothing but what was there before.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "files/replace_file.h"
#include "files/temporary_cleanup.h"
#include "test_support.h"

namespace qelp {
namespace {

struct Ending {
  bool signaled = false;
  int signal = 0;
  int status = -1;
};

// Runs `body` in a child process and reports how that child ended.
template <typename Body>
Ending inChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  Ending ending;
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return ending;
  ending.signaled = WIFSIGNALED(raw);
  ending.signal = ending.signaled ? WTERMSIG(raw) : 0;
  ending.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return ending;
}

// The signals at their defaults in the child, whatever the test runner set.
void defaultDispositions() {
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
}

class SignalDuringReplacement : public ::testing::TestWithParam<int> {
 protected:
  test::TempDir dir;
};

TEST_P(SignalDuringReplacement, RemovesTheTemporaryAndDiesOfTheSignal) {
  const int sig = GetParam();
  for (const bool existed : {false, true}) {
    const std::string target = dir / "out.raw";
    if (existed) test::writeText(target, "old contents");
    const Ending ending = inChild([&] {
      defaultDispositions();
      removeTemporariesOnFatalSignals();
      FileReplacement replacement(target);
      if (!replacement.ok() || write(replacement.fd(), "partial", 7) != 7) _exit(3);
      raise(sig);
      _exit(4);  // reached only if the signal let the process go on
    });
    EXPECT_TRUE(ending.signaled) << "exit status " << ending.status;
    EXPECT_EQ(ending.signal, sig);
    EXPECT_EQ(dir.entries(),
              existed ? std::vector<std::string>{"out.raw"} : std::vector<std::string>{});
    if (existed) {
      const std::vector<uint8_t> kept = test::readBytes(target);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringReplacement,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A committed replacement is forgotten: a later signal leaves the new file.
TEST(TemporaryCleanup, ACommittedFileOutlivesALaterSignal) {
  test::TempDir dir;
  const std::string target = dir / "done.raw";
  const Ending ending = inChild([&] {
    defaultDispositions();
    removeTemporariesOnFatalSignals();
    FileReplacement replacement(target);
    if (!replacement.ok() || write(replacement.fd(), "whole", 5) != 5) _exit(3);
    if (!replacement.commit()) _exit(3);
    raise(SIGTERM);
    _exit(4);
  });
  EXPECT_EQ(ending.signal, SIGTERM);
  const std::vector<uint8_t> kept = test::readBytes(target);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "whole");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"done.raw"});
}

// nohup's ignored SIGHUP stays ignored: the run goes on to its end.
TEST(TemporaryCleanup, AnIgnoredSignalStaysIgnored) {
  const Ending ending = inChild([] {
    defaultDispositions();
    signal(SIGHUP, SIG_IGN);
    removeTemporariesOnFatalSignals();
    raise(SIGHUP);
    _exit(7);
  });
  EXPECT_FALSE(ending.signaled);
  EXPECT_EQ(ending.status, 7);
}

}  // namespace
}  // namespace qelp
