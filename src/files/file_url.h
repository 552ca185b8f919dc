// SPDX-License-Identifier: MIT
#pragma once
// Paths as the file panels hand them over, and the file URLs made from them:
// the last component, its extension, and the percent-escaped form.

#include <string>
#include <string_view>

namespace qelp {

// The last component of `path`, trailing slashes ignored ("/a/b.caf" → "b.caf").
std::string_view lastPathComponent(std::string_view path);

// The text after the last dot of the last component, "" when it has none.
std::string_view pathExtension(std::string_view path);

// `text` as it appears in the path of a file URL: the unreserved characters
// and those a path keeps (- . _ ~ ! $ & ' ( ) * + , ; = : @ and /) stay, every
// other byte becomes %XX with upper-case hex digits (a space is %20).
std::string percentEncodePath(std::string_view text);

// "file://" and the escaped absolute path (a relative path is taken from the
// working directory).
std::string fileURL(std::string_view path);

}  // namespace qelp
