// SPDX-License-Identifier: MIT
// File replacement where a save can go wrong: a process killed while it
// writes, temporary files that a killed process left, a file with other hard
// links, a full disk.

#include "files/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/audio_file_writer.h"
#include "files/sound_file_description.h"
#include "small_disk.h"
#include "test_support.h"

namespace qelp {
namespace {

std::string textOf(const std::string& path) {
  const std::vector<uint8_t> bytes = test::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A replacement half written when SIGKILL ends its process: no handler runs,
// and still nothing but the old file is there.
TEST(FileReplacement, ASigkillWhileWritingLeavesNothingBehind) {
  for (const bool existed : {false, true}) {
    test::TempDir dir;
    const std::string target = dir / "out.raw";
    if (existed) test::writeText(target, "old contents");
    const pid_t pid = fork();
    if (pid == 0) {
      FileReplacement replacement(target);
      if (!replacement.ok() || write(replacement.fd(), "partial", 7) != 7) _exit(3);
      raise(SIGKILL);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(dir.entries(),
              existed ? std::vector<std::string>{"out.raw"} : std::vector<std::string>{});
    if (existed) {
      EXPECT_EQ(textOf(target), "old contents");
    }
  }
}

// Temporaries of this target's pattern that nobody holds are removed by the
// next replacement; one a live writer holds (its lock), and names of other
// patterns or targets, stay.
TEST(FileReplacement, RemovesTheTemporariesAKilledSaveLeft) {
  test::TempDir dir;
  const std::string target = dir / "song.caf";
  test::writeText(target, "old");
  for (const char* name : {".song.caf.Ab3xY9", ".song.caf.zzzzzz", ".song.caf.held01",
                           ".song.caf.toolong7", ".song.caf.ab-3x9", ".other.caf.Ab3xY9"}) {
    test::writeText(dir / name, "left");
  }
  // A writer that is still at work holds a lock on its temporary file.
  const int held = open((dir / ".song.caf.held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  FileReplacement replacement(target);
  ASSERT_TRUE(replacement.ok());
  ASSERT_EQ(write(replacement.fd(), "new", 3), 3);
  ASSERT_TRUE(replacement.commit());
  close(held);

  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{".other.caf.Ab3xY9", ".song.caf.ab-3x9", ".song.caf.held01",
                                      ".song.caf.toolong7", "song.caf"}));
  EXPECT_EQ(textOf(target), "new");
}

// Every name of a hard-linked file shows the new sound: the file is written
// in place, and stays one file with both names.
TEST(FileReplacement, SavingThroughAHardLinkKeepsTheLink) {
  test::TempDir dir;
  const std::string first = dir / "take.caf";
  const std::string second = dir / "also.caf";
  ASSERT_TRUE(saveAsAudioFile(first, std::vector<float>(5000, 0.5f), 48000.0).ok());
  ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
  ASSERT_EQ(chmod(first.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(first.c_str(), &before), 0);

  ASSERT_TRUE(saveAsAudioFile(second, std::vector<float>{0.25f, -0.25f, 0.125f}, 48000.0).ok());
  struct stat a {}, b {};
  ASSERT_EQ(stat(first.c_str(), &a), 0);
  ASSERT_EQ(stat(second.c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, before.st_ino);
  EXPECT_EQ(b.st_ino, before.st_ino);
  EXPECT_EQ(a.st_nlink, 2u);
  EXPECT_EQ(a.st_mode & 07777, 0640u);
  EXPECT_EQ(describeSoundFile(first)->packetCount, 3u);
  EXPECT_EQ(test::readBytes(first), test::readBytes(second));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"also.caf", "take.caf"}));
}

// A full disk names the file and says whether the old one is kept; the old
// one is there, whole, and no temporary file is left.
TEST(FileReplacement, AFullDiskSaysWhichFileIsKept) {
  test::TempDir dir;
  const std::optional<std::string> said = test::onSmallDisk(dir.path(), 64 * 1024, [&] {
    const std::string kept = dir / "keep.caf";
    if (!saveAsAudioFile(kept, std::vector<float>(100, 0.5f), 48000.0).ok()) return std::string("no first save");
    const std::vector<uint8_t> before = test::readBytes(kept);
    std::string wrong;
    const OpResult over = saveAsAudioFile(kept, std::vector<float>(1 << 16, 0.25f), 48000.0);
    if (over.error != "No space left on device: keep.caf is kept as it was") wrong += over.error + "; ";
    if (test::readBytes(kept) != before) wrong += "keep.caf changed; ";
    const OpResult fresh = saveAsAudioFile(dir / "new.aif", std::vector<float>(1 << 16, 0.25f), 48000.0);
    if (fresh.error != "No space left on device: new.aif was not written") wrong += fresh.error + "; ";
    if (dir.entries() != std::vector<std::string>{"keep.caf"}) wrong += "entries left; ";
    return wrong;
  });
  if (!said) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*said, "");
}

// A system's refusal is said in its own words, without "Format error: ".
TEST(FileReplacement, AReadOnlyFileSystemIsSaidPlainly) {
  test::TempDir dir;
  const std::optional<std::string> said = test::onSmallDisk(dir.path(), 64 * 1024, [&] {
    if (!saveAsAudioFile(dir / "old.caf", std::vector<float>(10, 0.5f), 48000.0).ok()) {
      return std::string("no first save");
    }
    if (mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("no read-only remount");
    }
    return saveAsAudioFile(dir / "old.caf", std::vector<float>(10, 0.25f), 48000.0).error;
  });
  if (!said) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*said, "Read-only file system");
}

}  // namespace
}  // namespace qelp
