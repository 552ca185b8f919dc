// SPDX-License-Identifier: MIT
#include "fuzz_input_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qelp::fuzz {
namespace {

// Never destroyed, so the exit handler that removes the directory can still
// read its name.
const std::string& scratch() {
  // The static initializer runs once per process, so every input shares one directory.
  static const std::string* dir = [] {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, which is
    // why it gets the string's own writable buffer.
    auto* made = new std::string(std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                                 "/qelp-fuzz.XXXXXX");
    if (mkdtemp(made->data()) == nullptr) std::abort();
    return made;
  }();
  static const bool cleanupRegistered = [] {
    return std::atexit([] {
             std::error_code ignored;
             // The error_code overload reports a failed removal without throwing, since an
             // exception leaving an exit handler would terminate the process.
             std::filesystem::remove_all(*dir, ignored);
           }) == 0;
  }();
  (void)cleanupRegistered;
  return *dir;
}

}  // namespace

std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = scratch() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Mode "wb" truncates, so a longer earlier input of the same name leaves no tail behind.
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return path;
}

}  // namespace qelp::fuzz
