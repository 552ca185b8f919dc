// SPDX-License-Identifier: MIT
#include "files/file_url.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace qelp {
namespace {

// Works on paths byte by byte, knowing nothing of character encodings, and gives views into the
// caller's text where no new string is needed. For a URL the path is made absolute first and
// escaped afterwards, with staysInPath deciding each byte.
bool staysInPath(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminator of its string, so a zero byte must be ruled out first.
  return c != '\0' && std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

}  // namespace

std::string_view lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

std::string_view pathExtension(std::string_view path) {
  const std::string_view name = lastPathComponent(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::string percentEncodePath(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so that byte 0xC3 gives the indexes 12 and 3, "%C3", and not a negative one.
    const auto c = static_cast<unsigned char>(ch);
    if (staysInPath(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string fileURL(std::string_view path) {
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(path), error);
  return "file://" + percentEncodePath(error ? std::string(path) : absolute.string());
}

}  // namespace qelp
