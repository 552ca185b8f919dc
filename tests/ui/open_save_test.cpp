// SPDX-License-Identifier: MIT
// The open and save commands, driven through their dialogs: the full path is
// typed into the file name field and confirmed with Enter, as a user would.
// Files are made and checked with ffmpeg, an independent reader and writer.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "ui/background_work.h"
#include "ui/work_progress.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

// Returns a deep copy, so the vector may go away afterwards. With `swapped`, each group of four
// bytes is reversed by exchanging the outer and then the inner pair: 0.5f, stored as 00 00 00 3F
// on a little-endian machine, becomes 3F 00 00 00.
QByteArray bytesOf(const std::vector<float>& samples, bool swapped = false) {
  QByteArray out(reinterpret_cast<const char*>(samples.data()),
                 static_cast<qsizetype>(samples.size() * sizeof(float)));
  if (swapped) {
    for (qsizetype i = 0; i + 3 < out.size(); i += 4) {
      std::swap(out[i], out[i + 3]);
      std::swap(out[i + 1], out[i + 2]);
    }
  }
  return out;
}

// Returns the path, or an empty string if the file cannot be opened or takes fewer bytes than
// given. The QFile closes as the function ends, so the content is flushed before the caller hands
// the path on.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
  return path;
}

// Runs ffmpeg to its end and gives false if it does not start, takes over 30 seconds or exits with
// an error. `-y` keeps it from asking before it overwrites a file. `out` is set only on success
// and holds standard output alone, so messages cannot mix with the samples.
bool ffmpeg(const QStringList& args, QByteArray* out = nullptr) {
  QProcess p;
  p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    qWarning() << "ffmpeg failed:" << p.readAllStandardError();
    return false;
  }
  if (out != nullptr) *out = p.readAllStandardOutput();
  return true;
}

// A mono 32-bit float file of `samples` at 48 kHz, written by ffmpeg.
QString makeAudioFile(const QTemporaryDir& dir, const QString& name,
                      const std::vector<float>& samples) {
  const QString raw = writeFile(dir, name + ".src", bytesOf(samples));
  const QString path = dir.filePath(name);
  // AIFF stores its samples big-endian, so names ending in aif, in either case, need the
  // big-endian codec; the others get little-endian floats.
  const QString codec = name.endsWith("aif", Qt::CaseInsensitive) ? "pcm_f32be" : "pcm_f32le";
  const QStringList format =
      name.endsWith("aif", Qt::CaseInsensitive) ? QStringList{"-f", "aiff"} : QStringList{};
  // ffmpeg applies options to the file that follows them: those before `-i` describe the
  // headerless input, which cannot describe itself, and those after it the output.
  if (!ffmpeg(QStringList{"-f", "f32le", "-ar", "48000", "-ac", "1", "-i", raw, "-c:a", codec} +
              format + QStringList{path})) {
    return {};
  }
  return path;
}

// Has ffmpeg write the samples to standard output as little-endian floats, without changing rate
// or channels, so that tests can compare them bit for bit. A failure gives an empty vector, which
// cannot equal the non-empty sound a test expects.
std::vector<float> decoded(const QString& path) {
  QByteArray bytes;
  if (!ffmpeg({"-i", path, "-f", "f32le", "-"}, &bytes)) return {};
  std::vector<float> out(static_cast<size_t>(bytes.size()) / 4);
  std::memcpy(out.data(), bytes.constData(), out.size() * 4);
  return out;
}

// Clicks only if the box is not yet in the wanted state, because a click toggles it. A failing
// QVERIFY or QCOMPARE returns from this helper alone: the failure is recorded, but the calling
// test runs on.
void tick(QFileDialog* dialog, const char* box, bool on) {
  auto* check = dialog->findChild<QCheckBox*>(box);
  QVERIFY(check != nullptr);
  if (check->isChecked() != on) QTest::mouseClick(check, Qt::LeftButton);
  QCOMPARE(check->isChecked(), on);
}

// Drives one whole open: both boxes are set explicitly, whatever state they start in, then the
// path is confirmed. On return the load is over, so callers can check the buffer or the alerts at
// once.
void openWith(WindowHarness& h, const QString& path, bool swap, bool normalize) {
  h.delegate->OpenDialog(nullptr);
  QFileDialog* dialog = h.delegate->currentFileDialog();
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->windowModality(), Qt::WindowModal);
  tick(dialog, "swapBytesCheckBox", swap);
  tick(dialog, "normalizeCheckBox", normalize);
  typePathAndEnter(dialog, path);
  QVERIFY(h.delegate->currentFileDialog() == nullptr);
  // The file is read on the worker; the result is published after.
  QVERIFY(h.waitForWork());
}

// Leaves the alerts unchecked, so a test can also use it for a save that must fail.
void saveAs(WindowHarness& h, const QString& path) {
  h.delegate->SaveAsAudioDialog(nullptr);
  QFileDialog* dialog = h.delegate->currentFileDialog();
  QVERIFY(dialog != nullptr);
  typePathAndEnter(dialog, path);
  QVERIFY(h.delegate->currentFileDialog() == nullptr);
  QVERIFY(h.waitForWork());  // written on the worker
}

// A FIFO as a file to open: the load reads it to its end, so it cannot finish
// before the test has written the samples and closed its end. Made in the
// test's own folder.
class GatedFile {
 public:
  GatedFile(const QTemporaryDir& dir, const QString& name) : path_(dir.filePath(name)) {
    // mkfifo fails if the name already exists, so two live gates in one folder need different
    // names. Tests check ok() before they use the path.
    ok_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
  }
  ~GatedFile() {
    // Closing the write end gives a reader that is still waiting its end of file, so a load that
    // was never released is not left blocked by this object.
    if (fd_ >= 0) ::close(fd_);
    QFile::remove(path_);
  }
  // A copy would close the same descriptor and remove the same path a second time.
  GatedFile(const GatedFile&) = delete;
  GatedFile& operator=(const GatedFile&) = delete;

  bool ok() const { return ok_; }
  const QString& path() const { return path_; }
  // True once the reader has opened its end (a write end opens only then).
  bool readerWaits() {
    // A non-blocking open of a FIFO for writing fails while nobody has it open for reading, so
    // this can be polled. The descriptor is kept after the first success: later calls return true
    // without opening again, and the reader sees no end of file while it stays open.
    if (fd_ < 0) fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
    return fd_ >= 0;
  }
  // Lets the load finish with these bytes.
  bool release(const QByteArray& bytes) {
    // Needs a successful readerWaits() first, since that is what opens the descriptor. Clearing
    // the flags makes writes block, so data larger than the pipe's buffer waits for the reader
    // instead of failing halfway.
    if (fd_ < 0 || ::fcntl(fd_, F_SETFL, 0) != 0) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
      const ssize_t n =
          ::write(fd_, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
      if (n <= 0) return false;
      // write() may take only part of the bytes, so the loop goes on from where the last call
      // stopped.
      written += n;
    }
    ::close(fd_);
    // The destructor must not close this number again, as the system may have given it to another
    // file by then. It also makes a second release() return false.
    fd_ = -1;
    return true;
  }

 private:
  QString path_;
  bool ok_ = false;
  int fd_ = -1;
};

// The log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The sink holds a pointer to this object, so the destructor has to remove it before `text`
    // goes. It installs an empty sink and not the one before, so captures do not nest.
    setLogSink([this](std::string_view line) { text.append(line); });
  }
  ~LogCapture() { setLogSink({}); }
  std::string text;  // read once no job runs
};

}  // namespace

// The tests share one temporary folder but each builds its own WindowHarness, so no sound or
// dialog choice carries over. File names are kept apart by test; data rows that reuse a name
// overwrite the file, or have the gate remove it. Declare the folder's users as private slots,
// which Qt Test finds and runs in order.
class OpenSaveTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  // If this fails, Qt Test runs none of the other tests, so they can rely on the folder.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void rawLoadNormalizes_data() {
    QTest::addColumn<float>("peak");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<float>("expectedPeak");
    // A peak above 1 is scaled down even without the tick, to 1 / 1.1 or about 0.909. A peak of
    // 0.5 is scaled to that level only when the box is ticked.
    QTest::newRow("peak 3, not ticked") << 3.0f << false << float(1.0 / 1.1);
    QTest::newRow("peak 0.5, not ticked") << 0.5f << false << 0.5f;
    QTest::newRow("peak 0.5, ticked") << 0.5f << true << float(1.0 / 1.1);
  }
  void rawLoadNormalizes() {
    QFETCH(float, peak);
    QFETCH(bool, normalize);
    QFETCH(float, expectedPeak);
    WindowHarness h;
    const std::vector<float> samples = sine(4800, peak);
    const QString path = writeFile(dir_, "tone.raw", bytesOf(samples));
    openWith(h, path, false, normalize);
    QCOMPARE(h.app.fBuffersize(), int64_t{4800});
    QVERIFY(std::abs(peakOf(h.buffer()) - expectedPeak) < 1e-4f);
    // maxval is the peak found in the file, before scaling: in the first row it stays near 3 while
    // the buffer peaks near 0.909.
    QVERIFY(std::abs(h.delegate->maxval - peakOf(samples)) < 1e-6f);
    QCOMPARE(h.delegate->norm, char(normalize ? 1 : 0));
    QVERIFY(h.delegate->string.rfind("Raw data file: ", 0) == 0);
    QVERIFY(h.delegate->window->windowTitle().startsWith("qelp"));
    QVERIFY(h.delegate->window->windowTitle().contains("tone.raw"));
  }

  void swapBytesReadsByteReversedRawFiles() {
    WindowHarness h;
    const std::vector<float> samples = sine(1000, 0.5f);
    const QString path = writeFile(dir_, "swapped.raw", bytesOf(samples, true));
    openWith(h, path, true, false);
    QCOMPARE(h.delegate->swapRaw, char(1));
    // Reversing bytes loses nothing, so the samples must come back exactly equal, with no
    // tolerance.
    QVERIFY(h.buffer() == samples);
  }

  void swapBytesDoesNotApplyToAudioFiles() {
    const std::vector<float> samples = sine(2000, 0.5f);
    const QString path = makeAudioFile(dir_, "tone.caf", samples);
    QVERIFY(!path.isEmpty());
    std::vector<float> loaded[2];
    for (bool swap : {false, true}) {
      // A fresh window for each pass, so the first load cannot affect the second. The bool then
      // serves as the index: 0 without swapping, 1 with it.
      WindowHarness h;
      openWith(h, path, swap, false);
      loaded[swap] = h.buffer();
    }
    QVERIFY(loaded[0] == samples);
    QVERIFY(loaded[1] == samples);
  }

  void otherExtensionsGoToTheRawReader() {
    WindowHarness h;
    const std::vector<float> samples = sine(1000, 0.5f);
    const QString wav = dir_.filePath("tone.wav");
    const QString raw = writeFile(dir_, "tone-wav.src", bytesOf(samples));
    QVERIFY(
        ffmpeg({"-f", "f32le", "-ar", "48000", "-ac", "1", "-i", raw, "-c:a", "pcm_f32le", wav}));
    openWith(h, wav, false, false);
    // The header's bytes become samples too.
    QCOMPARE(h.app.fBuffersize(), QFileInfo(wav).size() / 4);
  }

  void refusedAudioFileKeepsTheSound() {
    WindowHarness h;
    const std::vector<float> before = sine(500, 0.5f);
    h.load(before);
    // The extension picks the audio reader, and its refusal must not fall back to raw reading,
    // which would turn these 23 bytes into five samples.
    const QString path = writeFile(dir_, "broken.caf", QByteArray("not a sound file at all"));
    openWith(h, path, false, false);
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY(h.alerts.alerts[0].style == AlertStyle::Critical);
    QVERIFY(h.buffer() == before);
  }

  void cancellingTheOpenDialogChangesNothing() {
    WindowHarness h;
    const std::vector<float> before = sine(500, 0.5f);
    h.load(before);
    h.delegate->OpenDialog(nullptr);
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    tick(dialog, "swapBytesCheckBox", true);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(h.delegate->currentFileDialog() == nullptr);
    QVERIFY(h.buffer() == before);
    QCOMPARE(h.delegate->swapRaw, char(1));  // the choice is kept even so
  }

  void loadRunsOffTheMainThread() {
    WindowHarness h;
    const std::vector<float> before = sine(500, 0.5f);
    h.load(before, "before.raw");
    const QString title = h.delegate->window->windowTitle();
    GatedFile gate(dir_, "gated.raw");
    QVERIFY(gate.ok());
    h.delegate->openFile(QFile::encodeName(gate.path()).toStdString());
    // Checked before the event loop runs again: the commands must be blocked as soon as openFile
    // returns, not at some later event.
    QVERIFY(h.delegate->working());
    QVERIFY(!h.delegate->OpenMenu->isEnabled());
    QVERIFY(!h.delegate->SaveAsAudioMenu->isEnabled());

    // The reader is held in the file, yet the event loop runs: a timer fires.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    // Besides proving that the worker is inside the file, this opens the write end that release()
    // needs below.
    QTRY_VERIFY(gate.readerWaits());
    QTRY_VERIFY(ticks >= 3);
    QVERIFY(h.delegate->working());
    QVERIFY(h.buffer() == before);
    QCOMPARE(h.delegate->window->windowTitle(), title);

    // A second open while this one runs is refused, quietly.
    const QString other = writeFile(dir_, "other.raw", bytesOf(sine(64, 0.5f)));
    // This file could be read at once, so if the call were accepted or queued, its 64 samples
    // could replace the 3000 expected at the end.
    h.delegate->openFile(QFile::encodeName(other).toStdString());

    const std::vector<float> samples = sine(3000, 0.5f);
    QVERIFY(gate.release(bytesOf(samples)));
    QVERIFY(h.waitForWork());
    QVERIFY(h.buffer() == samples);
    QVERIFY(h.delegate->window->windowTitle().contains("gated.raw"));
    QVERIFY(h.delegate->OpenMenu->isEnabled());
    QVERIFY(h.alerts.alerts.empty());
  }

  // A read that never ends (a FIFO nobody writes) holds neither a Cancel nor a quit.
  void cancelOfAStalledLoadTakesEffect() {
    WindowHarness h;
    const std::vector<float> before = sine(500, 0.5f);
    h.load(before, "before.raw");
    GatedFile gate(dir_, "stalled.raw");
    QVERIFY(gate.ok());
    h.delegate->openFile(QFile::encodeName(gate.path()).toStdString());
    // From here on the test holds the write end open without writing, so the reader gets neither
    // data nor an end of file.
    QTRY_VERIFY(gate.readerWaits());
    QTRY_VERIFY(h.delegate->workProgress->cancelButton()->isVisible());
    QTest::mouseClick(h.delegate->workProgress->cancelButton(), Qt::LeftButton);
    // Within a second, with nothing written: the read looks at the flag
    // between its waits for data, or else it is left.
    QTRY_VERIFY_WITH_TIMEOUT(!h.delegate->working(), 1000);
    QVERIFY(h.buffer() == before);
    QVERIFY(h.delegate->OpenMenu->isEnabled());
    // The window goes on: another open works.
    const QString next = writeFile(dir_, "next.raw", bytesOf(sine(64, 0.5f)));
    h.delegate->openFile(QFile::encodeName(next).toStdString());
    // Shows that the abandoned read does not block later jobs, although its FIFO is still open and
    // was never released.
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t(64));

  }

  void quitDuringAStalledLoadTakesEffect() {
    WindowHarness h;
    h.load(sine(500, 0.5f), "before.raw");
    GatedFile gate(dir_, "stalled-quit.raw");
    QVERIFY(gate.ok());
    h.delegate->openFile(QFile::encodeName(gate.path()).toStdString());
    QTRY_VERIFY(gate.readerWaits());
    h.delegate->QuitMenu->trigger();
    // The window has to close while the read is still held; nothing is written to the gate in this
    // test.
    QTRY_VERIFY_WITH_TIMEOUT(!h.delegate->window->isVisible(), 1000);
  }

  void cancelledLoadPublishesNothing_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Escape") << true;
    QTest::newRow("Cancel button") << false;
  }
  void cancelledLoadPublishesNothing() {
    QFETCH(bool, byEscape);
    WindowHarness h;
    const std::vector<float> before = sine(500, 0.5f);
    h.load(before, "before.raw");
    // A snapshot to keep as well.
    h.delegate->ResampleDialog(nullptr);
    h.delegate->resamplingTextField->setText("2");
    QTest::mouseClick(h.delegate->resamplingOkButton, Qt::LeftButton);
    QVERIFY(h.waitForWork());
    const std::vector<float> current = h.buffer();
    const std::vector<float> snapshot = h.snapshot();
    QCOMPARE(snapshot, before);
    const QString title = h.delegate->window->windowTitle();
    const QString status = h.delegate->soundStatusLabel->text();

    // Installed after the resample has finished, so the text holds only lines logged from the open
    // onwards.
    LogCapture log;
    GatedFile gate(dir_, "cancelled.raw");
    QVERIFY(gate.ok());
    h.delegate->openFile(QFile::encodeName(gate.path()).toStdString());
    // The resample left a change: the open asks first.
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Discard));
    QVERIFY(h.delegate->working());
    QTRY_VERIFY(gate.readerWaits());
    if (byEscape) {
      h.delegate->window->activateWindow();
      // Key events need an active window, and activation comes from the window system some time
      // after the request, so the test waits for it.
      QVERIFY(QTest::qWaitForWindowActive(h.delegate->window));
      QTest::keyClick(h.delegate->window, Qt::Key_Escape);
    } else {
      QTRY_VERIFY(h.delegate->workProgress->cancelButton()->isVisible());
      QTest::mouseClick(h.delegate->workProgress->cancelButton(), Qt::LeftButton);
    }
    // The request must register with the click or key itself, before a single byte is in the FIFO,
    // so no complete sound existed when the load was cancelled.
    QVERIFY(h.delegate->backgroundWork().cancelRequested());
    QVERIFY(gate.release(bytesOf(sine(2000, 0.9f))));
    QVERIFY(h.waitForWork());

    QVERIFY(log.text.find("open cancelled\n") != std::string::npos);
    QVERIFY(h.buffer() == current);
    QVERIFY(h.snapshot() == snapshot);
    QCOMPARE(h.delegate->window->windowTitle(), title);
    QCOMPARE(h.delegate->soundStatusLabel->text(), status);
    // Answering Discard does not clear the mark by itself: as the open was cancelled, the
    // resampled sound is still there and still unsaved.
    QVERIFY(h.delegate->window->isWindowModified());
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(h.delegate->OpenMenu->isEnabled());
  }

  void classicOpenReadsEverythingAsRawAndScales() {
    WindowHarness h;
    const std::vector<float> samples = sine(2000, 0.25f);
    const QString path = makeAudioFile(dir_, "classic.caf", samples);
    QVERIFY(!path.isEmpty());
    // classicOpenDialog does not return until its dialog closes, so the steps are queued
    // beforehand and run in the dialog's own event loop. Queued after the call, they would never
    // get a turn.
    QTimer::singleShot(0, h.delegate.get(), [&h, path] {
      QFileDialog* dialog = h.delegate->currentFileDialog();
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
      QVERIFY(dialog->findChild<QCheckBox*>("normalizeCheckBox") == nullptr);
      typePathAndEnter(dialog, path);
    });
    h.delegate->classicOpenDialog(nullptr);
    QVERIFY(h.waitForWork());
    // Despite the .caf extension, which OpenDialog passes to the audio reader, the whole file
    // counts as samples, header included.
    QCOMPARE(h.app.fBuffersize(), QFileInfo(path).size() / 4);
    // The status line is the file's label itself, without the open command's prefix.
    QVERIFY(h.delegate->string.rfind("Raw data file: ", 0) != 0);
    // There was no box to tick, yet the result is scaled to 1 / 1.1. The peak is taken over the
    // whole buffer, so header bytes read as floats count as well.
    QVERIFY(std::abs(peakOf(h.buffer()) - float(1.0 / 1.1)) < 1e-4f);
  }

  void saveWritesEveryFrame_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("caf") << "out.caf"
                         << "out.caf";
    QTest::newRow("AIF") << "out.AIF"
                         << "out.AIF";
    // A missing extension is filled in with .caf and an unsupported one is replaced by it, while
    // .caf and .AIF stay as typed, capitals included.
    QTest::newRow("no extension") << "plain"
                                  << "plain.caf";
    QTest::newRow("other extension") << "other.wav"
                                     << "other.caf";
  }
  void saveWritesEveryFrame() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    WindowHarness h;
    // An odd count leaves a partly filled last block for any even block size, so a writer that
    // dropped its tail would fail the comparison.
    const std::vector<float> samples = sine(3001, 0.7f);
    h.load(samples);
    saveAs(h, dir_.filePath(typed));
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(QFileInfo::exists(dir_.filePath(written)));
    QVERIFY(decoded(dir_.filePath(written)) == samples);
  }

  void saveTakesTheCopyWhenTheDialogOpens() {
    WindowHarness h;
    const std::vector<float> first = sine(1000, 0.3f);
    h.load(first);
    h.delegate->SaveAsAudioDialog(nullptr);
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    // Replaces the sound while the dialog is still open. The file must hold the 1000 samples from
    // before, not these 50.
    h.load(sine(50, 0.9f));
    typePathAndEnter(dialog, dir_.filePath("copy.caf"));
    QVERIFY(h.waitForWork());
    QVERIFY(decoded(dir_.filePath("copy.caf")) == first);
  }

  void saveWithNoSoundOpensNothing() {
    WindowHarness h;
    h.delegate->SaveAsAudioDialog(nullptr);
    QVERIFY(h.delegate->currentFileDialog() == nullptr);
  }

  void cancellingTheSaveDialogWritesNothing() {
    WindowHarness h;
    h.load(sine(100));
    h.delegate->SaveAsAudioDialog(nullptr);
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    // The path is typed in full but not confirmed, so Escape alone decides that nothing is
    // written.
    QTest::keyClicks(name, dir_.filePath("cancelled.caf"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!QFileInfo::exists(dir_.filePath("cancelled.caf")));
  }

  void failedSaveIsReportedAndTheWindowGoesOn() {
    WindowHarness h;
    const std::vector<float> samples = sine(100);
    h.load(samples);
    // A regular file stands where the folder should be: nobody, not even
    // root, can create the file.
    const QString notAFolder = writeFile(dir_, "not-a-folder", QByteArray("x"));
    saveAs(h, notAFolder + "/out.caf");
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY(h.alerts.alerts[0].style == AlertStyle::Critical);
    QCOMPARE(h.alerts.alerts[0].title, std::string(kErrorTitle));
    QVERIFY(h.buffer() == samples);
    // A second save in the same window shows that the failure left no job running and no command
    // blocked. The alert from the first save stays in the list, so only the file is checked.
    saveAs(h, dir_.filePath("after-failure.caf"));
    QVERIFY(decoded(dir_.filePath("after-failure.caf")) == samples);
  }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(OpenSaveTest)
#include "open_save_test.moc"
