// SPDX-License-Identifier: MIT
#pragma once
// The window's command line: `qelp [OPTIONS] [FILE]`. Plain C++, so that
// --help and --version are answered before Qt, and before any display is
// needed.
//
// It is read twice. Before QApplication exists, words with one dash that are
// not ours (-platform, -style, ...) belong to Qt and are passed over, and
// only help, version and unknown long options are decided. Once Qt has taken
// its own options out of argv, the rest is read strictly.

#include <optional>
#include <string>
#include <vector>

namespace qelp {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  bool verbose = false;
  std::optional<std::string> file;  // as given, in the system's encoding
  std::string error;                // the usage error, without "qelp: "
};

enum class QtOptions { kStillInArgv, kTakenByQt };

// `args` are the words after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args, QtOptions qt);

// The texts printed for --help and --version (on standard output) and for a
// usage error (on standard error, with exit status 2).
std::string helpText();
std::string versionText();
std::string usageErrorText(const CommandLine& line);

inline constexpr int kUsageErrorStatus = 2;

}  // namespace qelp
