// SPDX-License-Identifier: MIT
// File > Import… through its dialog, and the by-content route of `qelp
// FILE`, a drop and Open Recent: files made by SoX, an independent writer;
// the summary in the status bar; the channel choice remembered; a cancelled
// or refused import leaves the sound as it was; the seed's Open keeps its
// extension rule and says when Import would do better.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>

#include "ui/background_work.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

bool sox(const QStringList& args) {
  QProcess p;
  p.start("sox", args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    qWarning() << "sox failed:" << p.readAllStandardError();
    return false;
  }
  return true;
}

// One second of 1 kHz at -6 dBFS in the left channel, 250 Hz at -12 dBFS in the right.
QString makeStereo(const QTemporaryDir& dir, const QString& name, int rate, int bits) {
  const QString path = dir.filePath(name);
  if (!sox({"-n", "-r", QString::number(rate), "-b", QString::number(bits), "-c", "2", path, "synth",
            "1", "sine", "1000", "sine", "250", "remix", "1v0.5", "2v0.25"})) {
    return {};
  }
  return path;
}

void importWith(WindowHarness& h, const QString& path, int channel) {
  h.delegate->ImportMenu->trigger();
  QFileDialog* dialog = h.delegate->currentFileDialog();
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->windowTitle(), QString("Import"));
  auto* channels = dialog->findChild<QComboBox*>("importChannelBox");
  QVERIFY(channels != nullptr);
  QCOMPARE(channels->itemText(0), QString("Mix"));
  channels->setCurrentIndex(channels->findData(channel));
  typePathAndEnter(dialog, path);
}

QString notice(const WindowHarness& h) {
  return h.delegate->window->statusBar()->currentMessage();
}

}  // namespace

class ImportTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void importDecodesAndSaysWhatItDid_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<float>("peak");
    QTest::newRow("mix") << 0 << "tone.flac: 24-bit FLAC, 2 channels mixed, 44100 → 48000 Hz, 0:01.0"
                         << 0.375f;
    QTest::newRow("channel 2") << 2
                               << "tone.flac: 24-bit FLAC, channel 2 of 2, 44100 → 48000 Hz, 0:01.0"
                               << 0.25f;
  }
  void importDecodesAndSaysWhatItDid() {
    QFETCH(int, channel);
    QFETCH(QString, summary);
    QFETCH(float, peak);
    WindowHarness h;
    const QString path = makeStereo(dir_, "tone.flac", 44100, 24);
    QVERIFY(!path.isEmpty());
    importWith(h, path, channel);
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
    QCOMPARE(notice(h), summary);
    QVERIFY2(std::abs(h.app.fBuffersize() - 48000) <= 1, qPrintable(QString::number(h.app.fBuffersize())));
    // Not noise: the level the channels make, within the conversion's ripple.
    QVERIFY2(std::fabs(peakOf(h.buffer()) - peak) < 0.01f, qPrintable(QString::number(peakOf(h.buffer()))));
    QVERIFY(h.delegate->window->windowTitle().contains("tone.flac"));
    QVERIFY(!h.delegate->window->isWindowModified());

    // The choice is the next dialog's.
    h.delegate->ImportMenu->trigger();
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QCOMPARE(dialog->findChild<QComboBox*>("importChannelBox")->currentData().toInt(), channel);
    dialog->reject();
  }

  void aRefusedImportLeavesTheSound() {
    WindowHarness h;
    const std::vector<float> before = sine(500, 0.5f);
    h.load(before, "before.raw");
    const QString text = dir_.filePath("notes.txt");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("these are no samples at all, whatever the name says\n");
    f.close();
    importWith(h, text, 0);
    QVERIFY(h.waitForWork());
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY2(h.alerts.alerts[0].informative.find("not an audio file that Import decodes") !=
                 std::string::npos,
             h.alerts.alerts[0].informative.c_str());
    QVERIFY(h.buffer() == before);
    QVERIFY(h.delegate->window->windowTitle().contains("before.raw"));
  }

  void aCancelledImportLeavesTheSound() {
    WindowHarness h;
    const std::vector<float> before = sine(500, 0.5f);
    h.load(before, "before.raw");
    const QString path = dir_.filePath("long.wav");
    QVERIFY(sox({"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "60", "sine", "440"}));
    // Cancelled as soon as the decode has made progress: the flag is seen
    // between blocks.
    BackgroundWork& work = h.delegate->backgroundWork();
    std::atomic<bool> asked{false};
    work.progress().onAdvance([&work, &asked](int64_t) {
      if (!asked.exchange(true)) work.cancel();
    });
    importWith(h, path, 0);
    QVERIFY(h.waitForWork());
    work.progress().onAdvance({});
    QVERIFY(asked.load());
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(h.buffer() == before);
    QVERIFY(h.delegate->window->windowTitle().contains("before.raw"));
  }

  void otherRoutesGoByContent() {
    WindowHarness h;
    // Named .raw, a WAV inside: decoded, not read as noise.
    const QString path = makeStereo(dir_, "disguised.wav", 48000, 16);
    const QString disguised = dir_.filePath("disguised.raw");
    QVERIFY(QFile::rename(path, disguised));
    h.delegate->openFile(QFile::encodeName(disguised).toStdString());
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t(48000));
    QVERIFY2(notice(h).startsWith("disguised.raw: 16-bit WAV, 2 channels mixed, 48000 Hz"),
             qPrintable(notice(h)));

    // Content no container claims: raw floats, and said so.
    const std::vector<float> raw = sine(300, 0.5f);
    const QString rawPath = dir_.filePath("plain.snd");
    QFile f(rawPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(raw.data()), qint64(raw.size() * 4));
    f.close();
    h.delegate->openFile(QFile::encodeName(rawPath).toStdString());
    QVERIFY(h.waitForWork());
    QVERIFY(h.buffer() == raw);
    QCOMPARE(notice(h), QString("plain.snd: read as raw 32-bit floats"));
  }

  void openKeepsItsRuleAndPointsToImport() {
    WindowHarness h;
    const QString path = makeStereo(dir_, "seed.wav", 48000, 16);
    h.delegate->OpenDialog(nullptr);
    typePathAndEnter(h.delegate->currentFileDialog(), path);
    QVERIFY(h.waitForWork());
    // Read as raw samples by its name, as before, with a word.
    QCOMPARE(h.app.fBuffersize(), QFileInfo(path).size() / 4);
    QVERIFY2(notice(h).contains("looks like a WAV file: File > Import decodes it"),
             qPrintable(notice(h)));
  }
};

QTEST_MAIN(ImportTest)
#include "import_test.moc"
