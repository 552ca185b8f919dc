// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

namespace qelp {
namespace {

// Turns the words after the program's name into a CommandLine, and builds the texts for help,
// version and usage errors. One loop sorts the words into options and FILE; it serves both
// readings, with qt deciding which words are passed over. Problems are noted in error as they turn
// up and decide the action only after the loop. A lone "-" is no option, so the strict reading
// takes it as FILE.
bool isOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-';
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, QtOptions qt) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& word : args) {
    if (!optionsEnded && isOption(word)) {
      if (word == "--") {
        // From here on a leading dash means nothing: "-- -v" names a file "-v".
        optionsEnded = true;
      } else if (word == "-h" || word == "--help") {
        // The first of help and version wins, as nothing else is done then.
        if (line.action == CommandLine::Action::kRun) line.action = CommandLine::Action::kHelp;
      } else if (word == "--version") {
        if (line.action == CommandLine::Action::kRun) line.action = CommandLine::Action::kVersion;
      } else if (word == "-v" || word == "--verbose") {
        line.verbose = true;
      } else if (qt == QtOptions::kTakenByQt || word.rfind("--", 0) == 0) {
        // The first error is the one kept. While Qt's options are still in argv, "-style" passes
        // through unreported, but "--bogus" is an error in both readings.
        if (line.error.empty()) line.error = "unknown option '" + word + "'";
      }
      continue;
    }
    // Before Qt has read argv, a word may be the value of one of its options.
    if (qt == QtOptions::kStillInArgv) continue;
    if (line.file) {
      if (line.error.empty()) line.error = "one FILE at most ('" + word + "' is a second one)";
      continue;
    }
    line.file = word;
  }
  // Help and version win over an error wherever they stand: "--bogus --help" ends as kHelp, with
  // error still filled in.
  if (line.action == CommandLine::Action::kRun && !line.error.empty()) {
    line.action = CommandLine::Action::kUsageError;
  }
  return line;
}

std::string helpText() {
  return "Usage: qelp [OPTIONS] [FILE]\n"
         "\n"
         "Opens the qelp window. With FILE, loads it as File > Import does, by its\n"
         "content (WAV, FLAC, Ogg, Opus, MP3, AIFF, CAF, ...), the channels mixed;\n"
         "content no container claims is read as raw 32-bit floats. When a qelp\n"
         "window runs already, FILE is handed to it instead.\n"
         "\n"
         "Options:\n"
         "  -v, --verbose   diagnostic lines on standard error\n"
         "  -h, --help      this text\n"
         "      --version   the version\n"
         "\n"
         "Qt's own options (-platform, -style, ...) are passed on to Qt.\n"
         "Set QT_LOGGING_RULES=\"qelp.debug=true\" for the diagnostic lines as well.\n"
         "qelp-batch runs the same operations without a window.\n";
}

std::string versionText() {
  return std::string("qelp ") + QELP_VERSION + "\n";
}

std::string usageErrorText(const CommandLine& line) {
  return "qelp: " + line.error + "\nTry 'qelp --help'.\n";
}

}  // namespace qelp
