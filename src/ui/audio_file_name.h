#pragma once
// The save command's choice of name: a name that does not end in one of the
// audio file extensions ("caf", "CAF", "aif", "AIF") gets ".caf" appended,
// as a save panel that allows only those types would do.

#include <string>

namespace qelp {

std::string withAudioExtension(const std::string& path);

}  // namespace qelp
