// SPDX-License-Identifier: MIT
#include "cli/output_choice.h"

#include "cli/batch_plan.h"
#include "files/file_url.h"

namespace qelp::batch {
namespace {

// The seed's own names for Save's two types, which keep its files exactly.
bool seedAudioName(std::string_view extension) {
  // Only these four spellings match: "Caf" or "aiff" gives false, and such a name does not reach
  // Save.
  return extension == "caf" || extension == "CAF" || extension == "aif" || extension == "AIF";
}

constexpr const char* kKnownTypes = "caf, aif, aifc, aiff, wav, flac, ogg, opus, mp3 or raw";

}  // namespace

std::optional<OutputChoice> chooseOutput(const Plan& plan, std::string& problem) {
  const std::string& out = plan.outfile;
  if (out.empty()) {
    problem = "OUTFILE is empty";
    return std::nullopt;
  }
  OutputChoice choice;
  // Decided before -t, -b and -e are looked at, so with -n none of them is refused here.
  if (out == "-n") {
    choice.kind = OutputKind::Nothing;
    return choice;
  }
  const bool encodingGiven = plan.outBits || plan.outEncoding;
  const std::string_view extension = pathExtension(out);
  std::optional<ExportType> type;
  // -t outranks the extension: with -t raw, a name such as out.caf still becomes a raw file.
  if (plan.outType) {
    type = exportTypeForName(*plan.outType);
    if (!type) {
      problem = "-t: qelp-batch writes " + std::string(kKnownTypes) + ", not '" +
                *plan.outType + "'";
      return std::nullopt;
    }
  } else if (out == "-" || extension.empty()) {
    type = ExportType::Raw;  // raw floats, as ever
  } else {
    type = exportTypeForExtension(extension);
    if (!type) {
      problem = "cannot write '" + out + "': the extension names no type it writes (" +
                kKnownTypes + "; -t TYPE names one)";
      return std::nullopt;
    }
  }

  ExportFormat format = defaultFormat(*type);
  if (isLossy(*type) && encodingGiven) {
    problem = std::string(exportTypeName(*type)) + " has no sample encoding: -b and -e do not apply";
    return std::nullopt;
  }
  // -e alone brings its own width, 32 bits for float and 16 for signed. With -b as well, both
  // stand as given and formatProblem judges the pair.
  if (plan.outEncoding) {
    format.encoding = *plan.outEncoding == "float" ? SampleEncoding::Float : SampleEncoding::Signed;
    if (!plan.outBits) format.bits = format.encoding == SampleEncoding::Float ? 32 : 16;
  }
  if (plan.outBits) {
    format.bits = *plan.outBits;
    // -b alone implies the encoding: 32 means float, 16 and 24 mean signed.
    if (!plan.outEncoding) {
      format.encoding = format.bits == 32 ? SampleEncoding::Float : SampleEncoding::Signed;
    }
  }
  // Every type is written at 48000 Hz: what remains is the encoding. A rate
  // a type cannot take is only known once the input is read.
  if (auto why = formatProblem(format, 48000.0)) {
    problem = *why;
    return std::nullopt;
  }
  choice.format = format;
  // Raw is settled before the seed names. A type other than raw with OUTFILE "-" falls through to
  // Export.
  if (*type == ExportType::Raw && out == "-") {
    choice.kind = OutputKind::RawStream;
  } else if (*type == ExportType::Raw) {
    choice.kind = OutputKind::RawFile;
  } else if (!plan.outType && !encodingGiven && seedAudioName(extension)) {
    // Save takes the file only when nothing but the name chose the type: out.caf lands here,
    // out.caf with -b 24 is exported.
    choice.kind = OutputKind::AudioFile;
  } else {
    choice.kind = OutputKind::Export;
  }
  return choice;
}

}  // namespace qelp::batch
