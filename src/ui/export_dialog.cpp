// SPDX-License-Identifier: MIT
#include "ui/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <array>
#include <cmath>

#include "ui/dialog_folders.h"
#include "ui/qelp_settings.h"

namespace qelp {
namespace {

// Builds the export save dialog and turns what the user picked in it into an ExportChoice.
// makeExportDialog puts the format, quality, rate and dither controls below Qt's file dialog and
// fills them from the settings; after the dialog is accepted, exportChoiceOf finds the same
// controls by object name, reads them and saves them. The two functions meet only through those
// object names and the settings keys, so both must be kept in step. A position in kEntries is at
// once the format box's index and the number saved.
constexpr ExportFormat integer(ExportType type, int bits) {
  return {type, bits, SampleEncoding::Signed, -1.0};
}

// The order matters beyond the menu: the settings keep a row's index, so moving or inserting a row
// makes a remembered choice name a different format.
const std::array<ExportFormatEntry, 10> kEntries = {{
    {"WAV 16-bit", integer(ExportType::Wav, 16)},
    {"WAV 24-bit", integer(ExportType::Wav, 24)},
    {"WAV 32-bit float", {ExportType::Wav, 32, SampleEncoding::Float, -1.0}},
    {"FLAC 16-bit", integer(ExportType::Flac, 16)},
    {"FLAC 24-bit", integer(ExportType::Flac, 24)},
    {"AIFF 16-bit", integer(ExportType::Aiff, 16)},
    {"AIFF 24-bit", integer(ExportType::Aiff, 24)},
    {"Ogg Vorbis", integer(ExportType::Ogg, 16)},
    {"Opus", integer(ExportType::Opus, 16)},
    {"MP3", integer(ExportType::Mp3, 16)},
}};

// The rates offered beside the sound's own.
constexpr std::array<int, 10> kRates = {8000,  11025, 16000, 22050, 32000,
                                        44100, 48000, 88200, 96000, 192000};

constexpr int kDefaultQuality = 7;  // of 0 to 10

// In a grid the accessory gets a new last row across all columns; in another layout it goes at the
// end. Without a layout it is not placed at all.
void addAccessory(QFileDialog* dialog, QWidget* accessory) {
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (dialog->layout() != nullptr) {
    dialog->layout()->addWidget(accessory);
  }
}

// An index outside the table gives the first entry. That covers the -1 a combo box reports when
// the saved index matched no row.
const ExportFormatEntry& entryAt(int index) {
  return kEntries[static_cast<size_t>(index >= 0 && index < int(kEntries.size()) ? index : 0)];
}

}  // namespace

std::span<const ExportFormatEntry> exportFormatEntries() {
  return kEntries;
}

const char* exportExtension(ExportType type) {
  switch (type) {
    case ExportType::Caf: return "caf";
    case ExportType::Aifc: return "aifc";
    case ExportType::Aiff: return "aiff";
    case ExportType::Wav: return "wav";
    case ExportType::Flac: return "flac";
    case ExportType::Ogg: return "ogg";
    case ExportType::Opus: return "opus";
    case ExportType::Mp3: return "mp3";
    case ExportType::Raw: return "raw";
  }
  return "";
}

ExportName exportNameFor(const std::string& typed, ExportType type) {
  const size_t slash = typed.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Searched in the whole path, so the dot found may belong to a folder: in "/a.b/take" it lies
  // before nameStart, and the name counts as having no extension.
  const size_t dot = typed.rfind('.');
  const std::string extension = exportExtension(type);
  // A dot that opens the name (".hidden") starts no extension.
  if (dot == std::string::npos || dot <= nameStart || dot + 1 == typed.size()) {
    // For WAV both "take" and "take." become "take.wav": a closing dot is used, not doubled.
    return {typed + (dot + 1 == typed.size() ? "" : ".") + extension, {}};
  }
  const std::string typedExtension = typed.substr(dot + 1);
  const std::optional<ExportType> named = exportTypeForExtension(typedExtension);
  // AIFF files are often named .aif, which the type table gives to AIFF-C.
  const bool aiffAsAif =
      type == ExportType::Aiff && (typedExtension == "aif" || typedExtension == "AIF");
  if ((named && *named == type) || aiffAsAif) return {typed, {}};
  // For WAV, "take.mp3" gives "take.wav" and reports "mp3". Whatever follows the last dot counts
  // as an extension, so "my.song" becomes "my.wav".
  return {typed.substr(0, dot + 1) + extension, typedExtension};
}

QFileDialog* makeExportDialog(QWidget* parent, double soundRate) {
  auto* dialog = new QFileDialog(parent, QObject::tr("Export"));
  // A native dialog has no Qt layout for addAccessory to extend, so this has to be set before the
  // controls are added.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  restoreDialogFolder(dialog, DialogFolder::kSave);

  auto* accessory = new QWidget(dialog);
  auto* row = new QHBoxLayout(accessory);
  row->setContentsMargins(0, 0, 0, 0);
  auto* format = new QComboBox(accessory);
  format->setObjectName(QStringLiteral("exportFormatBox"));
  for (const ExportFormatEntry& entry : kEntries) format->addItem(QString::fromUtf8(entry.label));
  auto* quality = new QSpinBox(accessory);
  quality->setObjectName(QStringLiteral("exportQualityBox"));
  quality->setRange(0, 10);
  quality->setPrefix(QObject::tr("quality "));
  auto* rate = new QComboBox(accessory);
  rate->setObjectName(QStringLiteral("exportRateBox"));
  // The item data is the rate in Hz, with 0 for the sound's own; exportChoiceOf passes that number
  // on as targetRate.
  rate->addItem(QObject::tr("Sound's rate (%1 Hz)").arg(soundRate), 0);
  for (const int r : kRates) rate->addItem(QObject::tr("%1 Hz").arg(r), r);
  auto* dither = new QCheckBox(QObject::tr("TPDF dither"), accessory);
  dither->setObjectName(QStringLiteral("exportDitherBox"));
  row->addWidget(new QLabel(QObject::tr("Format:"), accessory));
  row->addWidget(format);
  row->addWidget(quality);
  row->addWidget(rate);
  row->addWidget(dither);
  row->addStretch();
  addAccessory(dialog, accessory);

  const std::unique_ptr<QSettings> settings = openQelpSettings();
  format->setCurrentIndex(settings->value(QStringLiteral("export/format"), 1).toInt());
  quality->setValue(settings->value(QStringLiteral("export/quality"), kDefaultQuality).toInt());
  // The rate is saved in Hz, not as an index, so kRates can be reordered freely. A saved rate no
  // longer in the list falls back to the sound's own.
  const int rateIndex = rate->findData(settings->value(QStringLiteral("export/rate"), 0).toInt());
  rate->setCurrentIndex(rateIndex >= 0 ? rateIndex : 0);
  dither->setChecked(settings->value(QStringLiteral("export/dither"), true).toBool());

  // Quality only where the format has one, dither only for integer samples.
  const auto follow = [dialog, format, quality, dither] {
    const ExportFormat chosen = entryAt(format->currentIndex()).format;
    quality->setEnabled(isLossy(chosen.type));
    dither->setEnabled(!isLossy(chosen.type) && chosen.encoding == SampleEncoding::Signed);
    dialog->setDefaultSuffix(QString::fromLatin1(exportExtension(chosen.type)));
  };
  QObject::connect(format, &QComboBox::currentIndexChanged, dialog, follow);
  // The saved format was selected before the connection was made, so the first update has to be
  // run by hand.
  follow();
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

std::optional<ExportChoice> exportChoiceOf(QFileDialog* dialog) {
  const QStringList files = dialog->selectedFiles();
  // Returning here, before any setValue, leaves the remembered choices as they were.
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  auto* format = dialog->findChild<QComboBox*>(QStringLiteral("exportFormatBox"));
  auto* quality = dialog->findChild<QSpinBox*>(QStringLiteral("exportQualityBox"));
  auto* rate = dialog->findChild<QComboBox*>(QStringLiteral("exportRateBox"));
  auto* dither = dialog->findChild<QCheckBox*>(QStringLiteral("exportDitherBox"));
  if (format == nullptr || quality == nullptr || rate == nullptr || dither == nullptr) {
    return std::nullopt;
  }
  ExportChoice choice;
  choice.format = entryAt(format->currentIndex()).format;
  // The box counts in whole steps and the format wants a fraction: 7 becomes 0.7. Other formats
  // keep the -1.0 from the table, even though the disabled box still holds a number.
  if (isLossy(choice.format.type)) choice.format.quality = quality->value() / 10.0;
  choice.targetRate = rate->currentData().toDouble();
  choice.dither = dither->isChecked();
  choice.name = exportNameFor(QFile::encodeName(files.first()).toStdString(), choice.format.type);

  const std::unique_ptr<QSettings> settings = openQelpSettings();
  // All four controls are saved, disabled ones too, so a quality set for MP3 survives an export to
  // WAV. The folder is not saved here.
  settings->setValue(QStringLiteral("export/format"), format->currentIndex());
  settings->setValue(QStringLiteral("export/quality"), quality->value());
  settings->setValue(QStringLiteral("export/rate"), rate->currentData().toInt());
  settings->setValue(QStringLiteral("export/dither"), dither->isChecked());
  return choice;
}

}  // namespace qelp
