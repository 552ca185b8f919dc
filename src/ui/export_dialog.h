// SPDX-License-Identifier: MIT
#pragma once
// File > Export's dialog: Qt's own save dialog with the export's choices
// below it (format, quality where the format has one, rate, dither), which
// are remembered in the settings, and the rule that makes the typed name
// fit the chosen format.

#include <QString>
#include <optional>
#include <span>
#include <string>

#include "files/export_file.h"

class QFileDialog;
class QWidget;

namespace qelp {

struct ExportFormatEntry {
  const char* label;  // "WAV 24-bit"
  ExportFormat format;
};
// The format menu, in its order: WAV 16/24/32-bit float, FLAC 16/24, AIFF
// 16/24, Ogg Vorbis, Opus, MP3.
std::span<const ExportFormatEntry> exportFormatEntries();
// The extension written for a type: "wav", "flac", "aiff", "ogg", "opus", "mp3".
const char* exportExtension(ExportType type);

struct ExportName {
  std::string path;
  std::string replacedExtension;  // the typed extension that gave way; empty when none did
};
// A name whose extension names the type is kept; one without gets the type's;
// one with another has it replaced (the file is that type whatever it is called).
ExportName exportNameFor(const std::string& typed, ExportType type);

struct ExportChoice {
  ExportName name;
  ExportFormat format;
  double targetRate = 0.0;  // 0: the sound's own
  bool dither = true;
};

// The dialog, window-modal, its controls named exportFormatBox,
// exportQualityBox, exportRateBox and exportDitherBox, set to the remembered
// choices. soundRate names the first rate entry ("Sound's rate (48000 Hz)").
QFileDialog* makeExportDialog(QWidget* parent, double soundRate);
// What an accepted dialog chose; nullopt when no file was chosen. Remembers
// the choices for the next export.
std::optional<ExportChoice> exportChoiceOf(QFileDialog* dialog);

}  // namespace qelp
