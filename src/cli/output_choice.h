// SPDX-License-Identifier: MIT
#pragma once
// What qelp-batch writes to OUTFILE, decided with the rest of the command line
// before anything is read: nothing (-n), the seed's files (CAF and AIFF-C
// floats through Save, raw floats), or an export of a type and encoding.

#include <optional>
#include <string>

#include "files/export_file.h"

namespace qelp::batch {

struct Plan;

enum class OutputKind { Nothing, AudioFile, RawFile, RawStream, Export };

struct OutputChoice {
  OutputKind kind = OutputKind::RawFile;
  ExportFormat format;  // Export
};

// The output the plan's OUTFILE, -t, -b and -e name; nullopt with `problem`
// set for a usage error (an empty name, an extension or type it cannot
// write, an encoding the type cannot take).
std::optional<OutputChoice> chooseOutput(const Plan& plan, std::string& problem);

}  // namespace qelp::batch
