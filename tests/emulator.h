// SPDX-License-Identifier: MIT
#pragma once
// The words in front of a program of this build when a test starts it: none
// in a native build; in a cross build, the emulator CTest runs the tests
// under (CMAKE_CROSSCOMPILING_EMULATOR, which tests/CMakeLists.txt hands in
// as QELP_EMULATOR).

#include <string>
#include <vector>

namespace qelp::test {

inline std::vector<std::string> emulatorWords() {
  return {QELP_EMULATOR};
}

// The same words for a /bin/sh command line, each quoted and followed by a
// space: nothing in a native build.
inline std::string emulatorShellPrefix() {
  std::string out;
  for (const std::string& word : emulatorWords()) {
    out += '\'';
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += "' ";
  }
  return out;
}

}  // namespace qelp::test
