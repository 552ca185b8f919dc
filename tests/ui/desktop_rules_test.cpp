// SPDX-License-Identifier: MIT
// The window's desktop rules that need no window: the command line, the save
// name for each file type, and the order of the recent files.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "ui/audio_file_name.h"
#include "ui/command_line.h"
#include "ui/recent_files.h"

namespace qelp {
namespace {

using Action = CommandLine::Action;

struct LineCase {
  std::vector<std::string> args;
  QtOptions qt;
  Action action;
  bool verbose;
  std::string file;  // empty: none
};

TEST(CommandLine, Table) {
  const LineCase cases[] = {
      {{}, QtOptions::kTakenByQt, Action::kRun, false, ""},
      {{"take.raw"}, QtOptions::kTakenByQt, Action::kRun, false, "take.raw"},
      {{"-v", "take.caf"}, QtOptions::kTakenByQt, Action::kRun, true, "take.caf"},
      {{"--verbose"}, QtOptions::kTakenByQt, Action::kRun, true, ""},
      {{"--", "-odd.raw"}, QtOptions::kTakenByQt, Action::kRun, false, "-odd.raw"},
      {{"-"}, QtOptions::kTakenByQt, Action::kRun, false, "-"},
      {{"--help"}, QtOptions::kStillInArgv, Action::kHelp, false, ""},
      {{"-h"}, QtOptions::kStillInArgv, Action::kHelp, false, ""},
      {{"--version"}, QtOptions::kStillInArgv, Action::kVersion, false, ""},
      {{"--version", "--help"}, QtOptions::kStillInArgv, Action::kVersion, false, ""},
      {{"--bogus", "--help"}, QtOptions::kStillInArgv, Action::kHelp, false, ""},
      {{"--bogus"}, QtOptions::kStillInArgv, Action::kUsageError, false, ""},
      {{"--bogus"}, QtOptions::kTakenByQt, Action::kUsageError, false, ""},
      // Before Qt has read argv, one-dash words and the words after them may be Qt's.
      {{"-platform", "xcb", "take.raw"}, QtOptions::kStillInArgv, Action::kRun, false, ""},
      {{"-zz"}, QtOptions::kTakenByQt, Action::kUsageError, false, ""},
      {{"a.raw", "b.raw"}, QtOptions::kTakenByQt, Action::kUsageError, false, "a.raw"},
  };
  for (const LineCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = parseCommandLine(c.args, c.qt);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.verbose, c.verbose);
    EXPECT_EQ(line.file.value_or(""), c.file);
    // Help and version are answered even after a bad word, so only a run
    // must be free of errors.
    if (c.action == Action::kUsageError) {
      EXPECT_FALSE(line.error.empty());
    } else if (c.action == Action::kRun) {
      EXPECT_TRUE(line.error.empty());
    }
  }
}

TEST(CommandLine, Texts) {
  EXPECT_EQ(versionText(), std::string("qelp ") + QELP_VERSION + "\n");
  EXPECT_EQ(helpText().rfind("Usage: qelp [OPTIONS] [FILE]\n", 0), 0u);
  const CommandLine bad = parseCommandLine({"--bogus"}, QtOptions::kTakenByQt);
  EXPECT_EQ(usageErrorText(bad), "qelp: unknown option '--bogus'\nTry 'qelp --help'.\n");
}

struct NameCase {
  std::string typed;
  AudioFileType type;
  std::string path;
  std::string replaced;
};

TEST(SaveName, Table) {
  const NameCase cases[] = {
      {"out.caf", AudioFileType::kCaf, "out.caf", ""},
      {"out.CAF", AudioFileType::kCaf, "out.CAF", ""},
      // A name that says its type is written as that type whatever the filter.
      {"out.aif", AudioFileType::kCaf, "out.aif", ""},
      {"out.AIF", AudioFileType::kCaf, "out.AIF", ""},
      {"out.caf", AudioFileType::kAiffC, "out.caf", ""},
      {"plain", AudioFileType::kCaf, "plain.caf", ""},
      {"plain", AudioFileType::kAiffC, "plain.aif", ""},
      {"/a/b/out.wav", AudioFileType::kCaf, "/a/b/out.caf", "wav"},
      {"out.wav", AudioFileType::kAiffC, "out.aif", "wav"},
      {"take.v2.raw", AudioFileType::kCaf, "take.v2.caf", "raw"},
      {"out.Caf", AudioFileType::kCaf, "out.caf", "Caf"},
      // A dot in a folder's name or at the start of the file's is no extension.
      {"/a/b.d/plain", AudioFileType::kCaf, "/a/b.d/plain.caf", ""},
      {"/a/.hidden", AudioFileType::kAiffC, "/a/.hidden.aif", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const SaveName name = saveNameFor(c.typed, c.type);
    EXPECT_EQ(name.path, c.path);
    EXPECT_EQ(name.replacedExtension, c.replaced);
  }
}

TEST(RecentFiles, NewestFirstTenAtMostNoDuplicates) {
  QStringList list;
  for (int i = 0; i < 12; ++i) list = withRecentFile(list, QStringLiteral("/f%1").arg(i));
  ASSERT_EQ(list.size(), kMaxRecentFiles);
  EXPECT_EQ(list.first(), "/f11");
  EXPECT_EQ(list.last(), "/f2");  // /f0 and /f1 fell off

  list = withRecentFile(list, "/f5");
  ASSERT_EQ(list.size(), kMaxRecentFiles);
  EXPECT_EQ(list.first(), "/f5");
  EXPECT_EQ(list.count("/f5"), 1);
  EXPECT_EQ(list[1], "/f11");
  EXPECT_EQ(list.last(), "/f2");
}

}  // namespace
}  // namespace qelp
