// SPDX-License-Identifier: MIT
// The recovery copy without a window: where it goes, what it holds (read
// back by ffmpeg, an independent reader), that only the newest request
// counts, and that a removal takes it away.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/recovery_file.h"

namespace qelp {
namespace {

std::vector<float> decoded(const std::string& path) {
  const std::string command = "ffmpeg -v error -i '" + path + "' -f f32le -";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<float> out;
  if (pipe == nullptr) return out;
  float block[1024];
  size_t n = 0;
  while ((n = std::fread(block, sizeof(float), 1024, pipe)) > 0) out.insert(out.end(), block, block + n);
  ::pclose(pipe);
  return out;
}

std::vector<float> ramp(size_t count, float step) {
  std::vector<float> x(count);
  for (size_t i = 0; i < count; ++i) x[i] = static_cast<float>(i) * step - 0.5f;
  return x;
}

class RecoveryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qelp-recovery-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    folder_ = base_ + "/state/qelp";  // made by the first write
  }
  void TearDown() override { std::filesystem::remove_all(base_); }
  std::string base_;
  std::string folder_;
};

TEST_F(RecoveryFileTest, WriteKeepsTheSamplesTheRateAndTheSource) {
  const std::vector<float> x = ramp(5000, 1e-4f);
  {
    RecoveryFile recovery(folder_);
    EXPECT_FALSE(RecoveryFile::find(folder_));
    recovery.write(std::make_shared<const std::vector<float>>(x),
                   {44100.0, "/music/take one.raw", "take one.raw"});
    recovery.waitUntilIdle();
    EXPECT_EQ(recovery.writesDone(), 1);
  }
  // The state folder is the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::optional<FoundRecovery> found = RecoveryFile::find(folder_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->soundPath, folder_ + "/recovery.caf");
  EXPECT_EQ(found->info.rate, 44100.0);
  EXPECT_EQ(found->info.sourcePath, "/music/take one.raw");
  EXPECT_EQ(found->info.sourceName, "take one.raw");
  EXPECT_EQ(decoded(found->soundPath), x);
  // No temporary file stays beside it: the copy, its notes and the lock.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"recovery.caf", "recovery.info", "recovery.lock"}));
}

TEST_F(RecoveryFileTest, TheNewestRequestWins) {
  RecoveryFile recovery(folder_);
  const std::vector<float> last = ramp(3000, 2e-4f);
  // Several writes in a row: whichever were dropped, the last one is on disk.
  for (int i = 1; i <= 5; ++i) {
    recovery.write(std::make_shared<const std::vector<float>>(ramp(200000 * i, 1e-6f)),
                   {48000.0, "", ""});
  }
  recovery.write(std::make_shared<const std::vector<float>>(last), {48000.0, "", "last.raw"});
  recovery.waitUntilIdle();
  EXPECT_LE(recovery.writesDone(), 6);
  const std::optional<FoundRecovery> found = RecoveryFile::find(folder_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->info.sourceName, "last.raw");
  EXPECT_EQ(decoded(found->soundPath), last);

  // A removal after a write: nothing is left, whatever the write was doing.
  recovery.write(std::make_shared<const std::vector<float>>(ramp(500000, 1e-6f)), {48000.0, "", ""});
  recovery.remove();
  recovery.waitUntilIdle();
  EXPECT_FALSE(RecoveryFile::find(folder_));
  EXPECT_FALSE(std::filesystem::exists(recovery.infoPath()));
}

TEST_F(RecoveryFileTest, WriteNowAndRemoveNowAreDoneWhenTheyReturn) {
  RecoveryFile recovery(folder_);
  recovery.write(std::make_shared<const std::vector<float>>(ramp(400000, 1e-6f)), {48000.0, "", ""});
  const std::vector<float> x = ramp(1000, 1e-3f);
  ASSERT_TRUE(recovery.writeNow(x, {96000.0, "/a/b.caf", "b.caf"}).ok());
  std::optional<FoundRecovery> found = RecoveryFile::find(folder_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->info.rate, 96000.0);
  EXPECT_EQ(decoded(found->soundPath), x);
  recovery.waitUntilIdle();
  // The waiting write was dropped, not carried out after the one done now.
  EXPECT_EQ(decoded(found->soundPath), x);
  recovery.removeNow();
  EXPECT_FALSE(RecoveryFile::find(folder_));
}

TEST_F(RecoveryFileTest, OneKeeperAtATime) {
  auto first = std::make_unique<RecoveryFile>(folder_);
  ASSERT_TRUE(first->owns());
  ASSERT_TRUE(first->writeNow(ramp(100, 1e-3f), {48000.0, "", "first.raw"}).ok());
  {
    // A second window: it neither writes over nor removes the first one's copy.
    RecoveryFile second(folder_);
    EXPECT_FALSE(second.owns());
    const OpResult refused = second.writeNow(ramp(10, 1e-3f), {48000.0, "", "second.raw"});
    EXPECT_NE(refused.error.find("another qelp window keeps the recovery copy"), std::string::npos)
        << refused.error;
    second.write(std::make_shared<const std::vector<float>>(ramp(10, 1e-3f)), {48000.0, "", ""});
    second.removeNow();
    second.waitUntilIdle();
    const std::optional<FoundRecovery> found = RecoveryFile::find(folder_);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->info.sourceName, "first.raw");
  }
  // Once the first has gone, the next one keeps the copy.
  first.reset();
  RecoveryFile next(folder_);
  EXPECT_TRUE(next.owns());
}

TEST_F(RecoveryFileTest, ALineBreakInANameStaysOnItsLine) {
  RecoveryFile recovery(folder_);
  ASSERT_TRUE(recovery.writeNow(ramp(10, 0.1f), {48000.0, "/x/a\nrate=1", "a\nrate=1"}).ok());
  const std::optional<FoundRecovery> found = RecoveryFile::find(folder_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->info.rate, 48000.0);
  EXPECT_EQ(found->info.sourceName, "a rate=1");
}

TEST_F(RecoveryFileTest, AFolderThatCannotBeMadeIsSaid) {
  const std::string file = base_ + "/plain";
  std::ofstream(file) << "x";
  RecoveryFile recovery(file + "/qelp");
  EXPECT_FALSE(recovery.owns());
  const OpResult result = recovery.writeNow(ramp(10, 0.1f), {48000.0, "", ""});
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("Not a directory"), std::string::npos) << result.error;
}

struct FolderCase {
  const char* state;  // nullptr: unset
  const char* home;
  std::string expected;
};

TEST(RecoveryFolder, FollowsTheStateHome) {
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const std::string keptState = savedState != nullptr ? savedState : "";
  const char* savedHome = std::getenv("HOME");
  const std::string keptHome = savedHome != nullptr ? savedHome : "";
  const FolderCase cases[] = {
      {"/s", "/h", "/s/qelp"},
      {nullptr, "/h", "/h/.local/state/qelp"},
      {"", "/h", "/h/.local/state/qelp"},
      {"relative", "/h", "/h/.local/state/qelp"},  // not absolute: ignored, as the XDG rules say
      {nullptr, nullptr, ""},
  };
  for (const FolderCase& c : cases) {
    if (c.state != nullptr) {
      ::setenv("XDG_STATE_HOME", c.state, 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    if (c.home != nullptr) {
      ::setenv("HOME", c.home, 1);
    } else {
      ::unsetenv("HOME");
    }
    EXPECT_EQ(recoveryFolder(), c.expected) << (c.state ? c.state : "(unset)");
  }
  if (savedState != nullptr) {
    ::setenv("XDG_STATE_HOME", keptState.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  if (savedHome != nullptr) ::setenv("HOME", keptHome.c_str(), 1);
}

}  // namespace
}  // namespace qelp
