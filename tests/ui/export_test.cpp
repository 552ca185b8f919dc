// SPDX-License-Identifier: MIT
// File > Export… through its dialog: each format's file checked by ffprobe
// and ffmpeg (independent readers), the rate choice, the clip question and
// its three answers, a failure's alert, and the remembered choices.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/export_dialog.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

// Drives the Export dialog inside a window harness and reads the results back through ffprobe and
// ffmpeg run as child processes. Each test builds its own harness, loads samples, starts an export
// through the dialog, waits for the background work, and only then looks at the file, the alerts
// or the window's buffer. Both readers give an empty result when the tool can't start, fails or
// takes over 30 seconds, so a missing tool shows up as a failed comparison. The tests share one
// temporary folder, so the file names must stay distinct between them.
QString probe(const QString& path, const QString& entries) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", entries, "-of",
                      "default=noprint_wrappers=1:nokey=1", path});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().replace('\n', ' ');
}

// Has ffmpeg write raw 32-bit little-endian mono floats to its standard output and copies those
// bytes straight into floats, which assumes a little-endian host. A failed run gives an empty
// vector, so callers compare the size before indexing.
std::vector<float> decoded(const QString& path) {
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-ac", "1", "-"});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  const QByteArray bytes = p.readAllStandardOutput();
  // The division drops a trailing partial sample: 10 bytes would give 2 floats and copy 8 bytes.
  std::vector<float> out(static_cast<size_t>(bytes.size()) / 4);
  std::memcpy(out.data(), bytes.constData(), out.size() * 4);
  return out;
}

// The result is used directly as the row of exportFormatBox, so it holds only while the box lists
// its formats in the order of exportFormatEntries(). An unknown label gives -1.
int formatIndex(const char* label) {
  const auto entries = exportFormatEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (std::strcmp(entries[i].label, label) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Opens the dialog, chooses the format (and the rate's entry), types the path.
void exportWith(WindowHarness& h, const QString& path, const char* format, int rateIndex = 0) {
  h.delegate->ExportMenu->trigger();
  QFileDialog* dialog = h.delegate->currentFileDialog();
  // A failed check returns from this helper only. Qt Test has marked the test as failed by then,
  // but the calling test runs on.
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->windowTitle(), QString("Export"));
  auto* formats = dialog->findChild<QComboBox*>("exportFormatBox");
  QVERIFY(formats != nullptr);
  QVERIFY(formatIndex(format) >= 0);
  formats->setCurrentIndex(formatIndex(format));
  dialog->findChild<QComboBox*>("exportRateBox")->setCurrentIndex(rateIndex);
  typePathAndEnter(dialog, path);
  // The dialog is gone once the path is entered, but the export may still be running or the clip
  // question may be up. Callers must look at clipPrompt() or call waitForWork() before they read
  // the file.
  QVERIFY(h.delegate->currentFileDialog() == nullptr);
}

// Finds the box by object name and gives null when there is none. A box that exists but isn't
// shown yet is found too, so visibility needs its own check.
QMessageBox* clipPrompt(const WindowHarness& h) {
  return h.delegate->window->findChild<QMessageBox*>("clipPrompt");
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  // When initTestCase fails, Qt Test skips the remaining tests, so none of them runs without a
  // usable folder.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void eachFormatIsWrittenAsChosen_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");  // ffprobe's codec_name and sample_fmt
    QTest::addColumn<double>("tolerance");  // largest difference after decoding; <0: not compared
    // The tolerance is a fraction of full scale. One 16-bit step is 1/32768, so 1/16384 allows two
    // steps.
    QTest::newRow("WAV 16") << "WAV 16-bit" << "w16.wav" << "pcm_s16le s16" << 1.0 / 16384;
    // ffprobe reports 24-bit samples as s32, the container they are decoded into. One 24-bit step
    // is about 1.19e-7, so 1/2e6 = 5e-7 allows roughly four.
    QTest::newRow("WAV 24") << "WAV 24-bit" << "w24.wav" << "pcm_s24le s32" << 1.0 / 2e6;
    // Zero still compares, and demands every sample back exactly; only a negative tolerance skips
    // the comparison.
    QTest::newRow("WAV 32f") << "WAV 32-bit float" << "w32.wav" << "pcm_f32le flt" << 0.0;
    QTest::newRow("FLAC 16") << "FLAC 16-bit" << "f16.flac" << "flac s16" << 1.0 / 16384;
    QTest::newRow("FLAC 24") << "FLAC 24-bit" << "f24.flac" << "flac s32" << 1.0 / 2e6;
    QTest::newRow("AIFF 16") << "AIFF 16-bit" << "a16.aiff" << "pcm_s16be s16" << 1.0 / 16384;
    QTest::newRow("Ogg Vorbis") << "Ogg Vorbis" << "v.ogg" << "vorbis fltp" << -1.0;
    QTest::newRow("Opus") << "Opus" << "o.opus" << "opus fltp" << -1.0;
    QTest::newRow("MP3") << "MP3" << "m.mp3" << "mp3 fltp" << -1.0;
    // A typed extension of another type gives way to the chosen one.
    QTest::newRow("FLAC named .wav") << "FLAC 16-bit" << "named.wav" << "flac s16" << 1.0 / 16384;
  }
  void eachFormatIsWrittenAsChosen() {
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QString, codec);
    QFETCH(double, tolerance);
    WindowHarness h;
    // A peak of 0.5 stays well below full scale, so the clip question must not appear in any row.
    const std::vector<float> sound = sine(48000, 0.5f);
    h.load(sound, "tone.raw");
    exportWith(h, dir_.filePath(name), format.toUtf8().constData());
    QVERIFY(clipPrompt(h) == nullptr);
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
    // The expected name comes from the same function that exportNamesFollowTheFormat checks. For
    // the last row, named.wav with FLAC chosen becomes named.flac.
    const QString written =
        QString::fromStdString(exportNameFor(dir_.filePath(name).toStdString(),
                                             exportFormatEntries()[formatIndex(format.toUtf8().constData())]
                                                 .format.type)
                                   .path);
    QVERIFY2(QFileInfo::exists(written), qPrintable(written));
    QCOMPARE(probe(written, "stream=codec_name,sample_fmt"), codec);
    QCOMPARE(probe(written, "stream=sample_rate,channels"), QString("48000 1"));
    if (tolerance >= 0.0) {
      const std::vector<float> back = decoded(written);
      // Must come before the loop, which indexes the decoded samples up to the original's length.
      QCOMPARE(back.size(), sound.size());
      double worst = 0.0;
      for (size_t i = 0; i < sound.size(); ++i) {
        worst = std::max(worst, std::fabs(double(back[i]) - double(sound[i])));
      }
      QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
    }
    // The sound in the window is untouched and not marked.
    QVERIFY(h.buffer() == sound);
    QVERIFY(!h.delegate->window->isWindowModified());
  }

  void aChosenRateIsConverted() {
    WindowHarness h;
    h.load(sine(48000, 0.5f, 1000.0 / 48000.0), "tone.raw");
    h.delegate->ExportMenu->trigger();
    QFileDialog* dialog = h.delegate->currentFileDialog();
    auto* rates = dialog->findChild<QComboBox*>("exportRateBox");
    QVERIFY(rates->itemText(0).contains("48000 Hz"));
    // Each rate is stored as the item's data. findData gives -1 for a missing rate, and row 0 is
    // the sound's own 48000 Hz, so a real conversion needs a row above 0.
    const int at = rates->findData(44100);
    QVERIFY(at > 0);
    rates->setCurrentIndex(at);
    dialog->findChild<QComboBox*>("exportFormatBox")->setCurrentIndex(formatIndex("FLAC 24-bit"));
    const QString path = dir_.filePath("rate.flac");
    typePathAndEnter(dialog, path);
    QVERIFY(h.waitForWork());
    QCOMPARE(probe(path, "stream=sample_rate"), QString("44100"));
    const std::vector<float> back = decoded(path);
    // 48000 samples at 48000 Hz last one second, hence 44100 after conversion, give or take two.
    // The cast to a signed type matters: an unsigned 44099 - 44100 would wrap to a huge number.
    QVERIFY2(std::abs(int64_t(back.size()) - 44100) <= 2, qPrintable(QString::number(back.size())));
  }

  void aClippingSoundAsksFirst() {
    WindowHarness h;
    std::vector<float> loud = sine(4800, 0.5f);
    // One sample beyond full scale on each side, so both the positive and the negative limit are
    // exercised.
    loud[10] = 1.15f;
    loud[20] = -1.3f;
    h.load(loud, "loud.raw");
    const QString path = dir_.filePath("loud.wav");

    // Cancel: nothing is written.
    exportWith(h, path, "WAV 16-bit");
    QMessageBox* box = clipPrompt(h);
    QVERIFY(box != nullptr);
    QTRY_VERIFY(box->isVisible());
    // The peak is the largest magnitude, here 1.3: 20 * log10(1.3) is about 2.28, shown as +2.3.
    QCOMPARE(box->text(), QString("2 samples clip (peak +2.3 dBFS)"));
    box->button(QMessageBox::Cancel)->click();
    QVERIFY(!h.delegate->working());
    QVERIFY(!QFileInfo::exists(path));

    // Export anyway: the samples beyond ±1 are cut at full scale.
    exportWith(h, path, "WAV 16-bit");
    QTRY_VERIFY(clipPrompt(h) != nullptr);
    clipPrompt(h)->findChild<QPushButton*>("exportAnywayButton")->click();
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(peakOf(decoded(path)) <= 1.0f);
    // Cut at 16-bit full scale, the peak is 32767/32768 (about 0.99997) on the positive side or
    // 1.0 on the negative. The two bounds accept either and reject a file that was merely turned
    // down.
    QVERIFY(peakOf(decoded(path)) > 0.999f);

    // Normalize: the file peaks at -0.1 dBFS; the sound in the window stays.
    const QString normalized = dir_.filePath("normalized.flac");
    exportWith(h, normalized, "FLAC 24-bit");
    QTRY_VERIFY(clipPrompt(h) != nullptr);
    clipPrompt(h)->findChild<QPushButton*>("normalizeButton")->click();
    QVERIFY(h.waitForWork());
    const float peak = peakOf(decoded(normalized));
    // -0.1 dBFS is a peak of about 0.9886; the 0.01 dB margin accepts roughly 0.9874 to 0.9897.
    QVERIFY2(std::fabs(20.0 * std::log10(double(peak)) - -0.1) < 0.01, qPrintable(QString::number(peak)));
    QVERIFY(h.buffer() == loud);

    // A float file keeps them: no question.
    const QString floats = dir_.filePath("floats.wav");
    exportWith(h, floats, "WAV 32-bit float");
    QVERIFY(clipPrompt(h) == nullptr);
    QVERIFY(h.waitForWork());
    // An exact comparison, so 1.15 and -1.3 must come back unchanged.
    QCOMPARE(decoded(floats), loud);
  }

  void aFailureNamesTheFile() {
    WindowHarness h;
    h.load(sine(1000, 0.5f), "tone.raw");
    // A regular file stands where the folder should be.
    const QString notAFolder = dir_.filePath("not-a-folder");
    QFile f(notAFolder);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // The dialog accepts this path and closes, so the failure arises in the work that follows and
    // is reported as an alert.
    exportWith(h, notAFolder + "/out.flac", "FLAC 16-bit");
    QVERIFY(h.waitForWork());
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY(h.alerts.alerts[0].style == AlertStyle::Critical);
    QVERIFY2(h.alerts.alerts[0].message.find("out.flac") != std::string::npos,
             h.alerts.alerts[0].message.c_str());
    QVERIFY(!h.alerts.alerts[0].informative.empty());
  }

  void theChoicesAreRemembered() {
    WindowHarness h;
    h.load(sine(1000, 0.5f), "tone.raw");
    h.delegate->ExportMenu->trigger();
    QFileDialog* dialog = h.delegate->currentFileDialog();
    dialog->findChild<QComboBox*>("exportFormatBox")->setCurrentIndex(formatIndex("Ogg Vorbis"));
    dialog->findChild<QSpinBox*>("exportQualityBox")->setValue(3);
    auto* dither = dialog->findChild<QCheckBox*>("exportDitherBox");
    QVERIFY(!dither->isEnabled());  // a lossy type has no dither to turn off
    typePathAndEnter(dialog, dir_.filePath("remembered.ogg"));
    // The first export has to finish before the dialog is opened again.
    QVERIFY(h.waitForWork());

    h.delegate->ExportMenu->trigger();
    dialog = h.delegate->currentFileDialog();
    QCOMPARE(dialog->findChild<QComboBox*>("exportFormatBox")->currentIndex(),
             formatIndex("Ogg Vorbis"));
    QCOMPARE(dialog->findChild<QSpinBox*>("exportQualityBox")->value(), 3);
    QVERIFY(dialog->findChild<QSpinBox*>("exportQualityBox")->isEnabled());
    // Changing the format alone must switch the controls, with no export in between: Ogg Vorbis
    // has a quality and no dither, WAV 16-bit the reverse.
    dialog->findChild<QComboBox*>("exportFormatBox")->setCurrentIndex(formatIndex("WAV 16-bit"));
    QVERIFY(!dialog->findChild<QSpinBox*>("exportQualityBox")->isEnabled());
    QVERIFY(dialog->findChild<QCheckBox*>("exportDitherBox")->isEnabled());
    QVERIFY(dialog->findChild<QCheckBox*>("exportDitherBox")->isChecked());  // on by default
    dialog->reject();
  }

  void exportNamesFollowTheFormat() {
    struct Case {
      const char* typed;
      ExportType type;
      const char* path;
      const char* replaced;
    };
    // A matching extension is kept as typed, whatever its case, and .aif counts for AIFF. One of
    // another type is swapped and reported: a/song.wav as MP3 gives a/song.mp3 and "wav". A
    // leading dot doesn't start an extension, nor does a dot in a folder's name, so a.b/.hidden
    // gains .wav.
    const Case cases[] = {
        {"a/song", ExportType::Flac, "a/song.flac", ""},
        {"a/song.flac", ExportType::Flac, "a/song.flac", ""},
        {"a/song.FLAC", ExportType::Flac, "a/song.FLAC", ""},
        {"a/song.wav", ExportType::Mp3, "a/song.mp3", "wav"},
        {"a/song.aif", ExportType::Aiff, "a/song.aif", ""},
        {"a.b/.hidden", ExportType::Wav, "a.b/.hidden.wav", ""},
    };
    for (const Case& c : cases) {
      const ExportName name = exportNameFor(c.typed, c.type);
      QCOMPARE(name.path, std::string(c.path));
      QCOMPARE(name.replacedExtension, std::string(c.replaced));
    }
  }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ExportTest)
#include "export_test.moc"
