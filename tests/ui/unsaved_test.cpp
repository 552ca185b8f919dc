// SPDX-License-Identifier: MIT
// No work lost: every command that would replace a modified sound asks
// first, and each answer does what it says (Cancel keeps the sound and its
// mark, Discard replaces it, Save writes it and then replaces it). File >
// Save writes back to a CAF or AIFF-C source and asks for a name otherwise.
// Files are checked with ffmpeg, an independent reader.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ui/hand_over.h"
#include "ui/recent_files.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

enum class Command { Open, ClassicOpen, OpenRecent, Drop, CommandLine };

QString writeRaw(const QTemporaryDir& dir, const QString& name, const std::vector<float>& x) {
  const QString path = dir.filePath(name);
  QFile f(path);
  const auto bytes = static_cast<qint64>(x.size() * sizeof(float));
  if (!f.open(QIODevice::WriteOnly) ||
      f.write(reinterpret_cast<const char*>(x.data()), bytes) != bytes) {
    return {};
  }
  return path;
}

std::vector<float> decoded(const QString& path) {
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-"});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  const QByteArray bytes = p.readAllStandardOutput();
  std::vector<float> out(static_cast<size_t>(bytes.size()) / 4);
  std::memcpy(out.data(), bytes.constData(), out.size() * 4);
  return out;
}

// A sound with a change: loaded, then resampled by the sheet.
void modify(WindowHarness& h, const std::vector<float>& samples) {
  h.load(samples, "first.raw");
  h.delegate->ResampleDialog(nullptr);
  h.delegate->resamplingTextField->setText("2");
  QTest::mouseClick(h.delegate->resamplingOkButton, Qt::LeftButton);
  QVERIFY(h.waitForWork());
  QVERIFY(h.delegate->window->isWindowModified());
}

// Starts the command on `path` the way a user does.
void run(WindowHarness& h, Command command, const QString& path) {
  AppDelegate& d = *h.delegate;
  switch (command) {
    case Command::Open:
      d.OpenDialog(nullptr);
      typePathAndEnter(d.currentFileDialog(), path);
      break;
    case Command::ClassicOpen:
      // Its dialog runs its own loop: filled from inside it.
      QTimer::singleShot(0, &d, [&d, path] { typePathAndEnter(d.currentFileDialog(), path); });
      d.classicOpenDialog(nullptr);
      break;
    case Command::OpenRecent: {
      addRecentFile(path);
      emit d.recentMenu->aboutToShow();
      QAction* item = nullptr;
      for (QAction* a : d.recentMenu->actions()) {
        if (a->data().toString() == path) item = a;
      }
      QVERIFY(item != nullptr);
      item->trigger();
      break;
    }
    case Command::Drop: {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(path)});
      const QPoint at = d.window->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(d.window, &enter);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(d.window, &drop);
      QVERIFY(drop.isAccepted());
      // The drop opens once it is over, from the event loop.
      QCoreApplication::processEvents();
      break;
    }
    case Command::CommandLine:
      d.openFile(QFile::encodeName(path).toStdString());
      break;
  }
}

}  // namespace

class UnsavedTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  void commands() {
    QTest::addColumn<Command>("command");
    QTest::newRow("Open") << Command::Open;
    QTest::newRow("Open as Raw Samples") << Command::ClassicOpen;
    QTest::newRow("Open Recent") << Command::OpenRecent;
    QTest::newRow("drop") << Command::Drop;
    QTest::newRow("qelp FILE") << Command::CommandLine;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void everyReplacingCommandAsks_data() { commands(); }
  void everyReplacingCommandAsks() {
    QFETCH(Command, command);
    WindowHarness h;
    modify(h, sine(1000, 0.5f));
    const std::vector<float> edited = h.buffer();
    const std::vector<float> other = sine(700, 0.25f, 0.03);
    const QString path = writeRaw(dir_, "other.raw", other);

    // Cancel: the sound, its mark and its title stay; nothing is read.
    run(h, command, path);
    QMessageBox* prompt = h.delegate->unsavedPrompt();
    QVERIFY(prompt != nullptr);
    QTRY_VERIFY(prompt->isVisible());
    QVERIFY2(prompt->text().contains("other.raw"), qPrintable(prompt->text()));
    QVERIFY(!h.delegate->working());
    const QString title = h.delegate->window->windowTitle();
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Cancel));
    QVERIFY(h.waitForWork());
    QVERIFY(h.delegate->unsavedPrompt() == nullptr);
    QVERIFY(h.buffer() == edited);
    QVERIFY(h.delegate->window->isWindowModified());
    QCOMPARE(h.delegate->window->windowTitle(), title);

    // Discard: the file replaces the sound.
    run(h, command, path);
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Discard));
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
    QCOMPARE(h.app.fBuffersize(), int64_t(other.size()));
    QVERIFY(!h.delegate->window->isWindowModified());
    QVERIFY(h.delegate->window->windowTitle().contains("other.raw"));
  }

  void saveAnswerSavesThenOpens_data() { commands(); }
  void saveAnswerSavesThenOpens() {
    QFETCH(Command, command);
    WindowHarness h;
    modify(h, sine(1000, 0.5f));
    const std::vector<float> edited = h.buffer();
    const std::vector<float> other = sine(700, 0.25f, 0.03);
    const QString path = writeRaw(dir_, "next.raw", other);
    const QString saved = dir_.filePath(QStringLiteral("saved-%1.caf").arg(int(command)));

    run(h, command, path);
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Save));
    // The sound came from raw samples: Save asks for a name.
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    typePathAndEnter(dialog, saved);
    QVERIFY(h.waitForWork());  // the save, then the load
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(decoded(saved) == edited);
    QCOMPARE(h.app.fBuffersize(), int64_t(other.size()));
    QVERIFY(h.delegate->window->windowTitle().contains("next.raw"));
    QVERIFY(!h.delegate->window->isWindowModified());
  }

  void saveThatIsCancelledKeepsTheSound() {
    WindowHarness h;
    modify(h, sine(1000, 0.5f));
    const std::vector<float> edited = h.buffer();
    run(h, Command::Open, writeRaw(dir_, "never.raw", sine(10)));
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Save));
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(h.waitForWork());
    QVERIFY(h.buffer() == edited);
    QVERIFY(h.delegate->window->isWindowModified());
    // A later save of its own continues nothing.
    h.delegate->saveAction(nullptr);
    typePathAndEnter(h.delegate->currentFileDialog(), dir_.filePath("later.caf"));
    QVERIFY(h.waitForWork());
    QVERIFY(h.buffer() == edited);
  }

  void aSoundWithoutAChangeIsReplacedWithoutAQuestion() {
    WindowHarness h;
    h.load(sine(100), "plain.raw");
    run(h, Command::CommandLine, writeRaw(dir_, "plain2.raw", sine(300)));
    QVERIFY(h.delegate->unsavedPrompt() == nullptr);
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t(300));
  }

  // --- `qelp FILE` with a window running: handed over, and asked about like the others.

  void aFileNamedToASecondQelpGoesToTheRunningWindow() {
    WindowHarness h;
    modify(h, sine(1000, 0.5f));
    const std::vector<float> edited = h.buffer();
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QVERIFY(h.delegate->acceptHandOvers(runtime.filePath("qelp-window")));
    const std::vector<float> other = sine(640, 0.25f, 0.03);
    const QString path = writeRaw(dir_, "handed.raw", other);

    const auto runSecondQelp = [&] {
      QProcess second;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("XDG_RUNTIME_DIR", runtime.path());
      env.insert("XDG_CONFIG_HOME", dir_.filePath("second-config"));
      env.insert("XDG_STATE_HOME", dir_.filePath("second-state"));
      second.setProcessEnvironment(env);
      // A relative name: the second qelp makes it absolute in its own folder.
      second.setWorkingDirectory(dir_.path());
      second.start(QELP_BINARY, {"handed.raw"});
      QVERIFY(second.waitForStarted());
      // This window's event loop answers it meanwhile.
      QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
      QCOMPARE(second.exitStatus(), QProcess::NormalExit);
      QCOMPARE(second.exitCode(), 0);
    };
    runSecondQelp();
    QTRY_VERIFY(h.delegate->unsavedPrompt() != nullptr);
    QVERIFY(h.delegate->unsavedPrompt()->text().contains("handed.raw"));
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Cancel));
    QVERIFY(h.buffer() == edited);

    // Asked again and discarded: the file opens.
    runSecondQelp();
    QTRY_VERIFY(h.delegate->unsavedPrompt() != nullptr);
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Discard));
    QVERIFY(h.waitForWork());
    QVERIFY(h.buffer() == other);
  }

  void aSocketLeftByACrashIsTakenOver() {
    QTemporaryDir runtime;
    const QString socket = runtime.filePath("qelp-window");
    // A socket file nobody listens at, as a killed window leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(socket));

    WindowHarness first;
    QVERIFY(first.delegate->acceptHandOvers(socket));
    // A second window finds the first one listening and leaves it be.
    WindowHarness second;
    QVERIFY(!second.delegate->acceptHandOvers(socket));
  }

  // --- File > Save.

  void saveWritesBackToACafOrAiffCSource_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("CAF") << "back.caf";
    QTest::newRow("AIFF-C") << "back.aif";
  }
  void saveWritesBackToACafOrAiffCSource() {
    QFETCH(QString, name);
    WindowHarness h;
    const QString path = dir_.filePath(name);
    // Written by the window itself, then opened from there.
    h.load(sine(1200, 0.5f), "src.raw");
    h.delegate->SaveAsAudioDialog(nullptr);
    typePathAndEnter(h.delegate->currentFileDialog(), path);
    QVERIFY(h.waitForWork());
    run(h, Command::CommandLine, path);
    QVERIFY(h.waitForWork());
    QCOMPARE(h.delegate->soundFilePath(), QFile::encodeName(path).toStdString());

    h.delegate->ResampleDialog(nullptr);
    h.delegate->resamplingTextField->setText("2");
    QTest::mouseClick(h.delegate->resamplingOkButton, Qt::LeftButton);
    QVERIFY(h.waitForWork());
    QVERIFY(h.delegate->window->windowTitle().endsWith(name + "[*]"));
    QVERIFY(h.delegate->window->isWindowModified());
    const std::vector<float> edited = h.buffer();

    // Ctrl+S, no dialog.
    h.delegate->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.delegate->window));
    QTest::keyClick(h.delegate->window, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(h.delegate->currentFileDialog() == nullptr);
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(!h.delegate->window->isWindowModified());
    QVERIFY(decoded(path) == edited);
  }

  void saveAsksForANameForOtherSources_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("raw samples") << "take.raw" << QByteArray(4000, '\0');
    // Named .caf but not a CAF file: read as nothing Save could write back to.
    QTest::newRow("not CAF inside") << "fake.caf" << QByteArray("RIFF....WAVE").append(4000, 0);
  }
  void saveAsksForANameForOtherSources() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    WindowHarness h;
    const QString path = dir_.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    h.load(sine(500), name.toStdString());
    // The harness's load names no file; a real open of raw samples does.
    h.delegate->ClassicOpenMenu->setEnabled(true);
    QTimer::singleShot(0, h.delegate.get(),
                       [&h, path] { typePathAndEnter(h.delegate->currentFileDialog(), path); });
    h.delegate->classicOpenDialog(nullptr);
    QVERIFY(h.waitForWork());
    QCOMPARE(h.delegate->soundFilePath(), QFile::encodeName(path).toStdString());
    const QByteArray before = bytes;

    h.delegate->SaveMenu->trigger();
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QString("Save as Audio File"));
    const QString saved = dir_.filePath(name + "-saved.caf");
    typePathAndEnter(dialog, saved);
    QVERIFY(h.waitForWork());
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), before);
    // Now the sound is that CAF file: the next Save goes there without a word.
    QCOMPARE(h.delegate->soundFilePath(), QFile::encodeName(saved).toStdString());
    h.delegate->SaveMenu->trigger();
    QVERIFY(h.delegate->currentFileDialog() == nullptr);
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
  }

  void aPlainAiffIsNotWrittenBackAsAiffC() {
    WindowHarness h;
    // An AIFF (not AIFF-C) file under the AIFF-C extension, made by SoX.
    const QString path = dir_.filePath("plain.aif");
    QProcess sox;
    sox.start("sox", {"-n", "-r", "48000", "-c", "1", "-b", "16", "-t", "aiff", path, "synth", "0.1",
                      "sine", "440"});
    QVERIFY(sox.waitForFinished(30000) && sox.exitCode() == 0);
    run(h, Command::CommandLine, path);
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t(4800));
    h.delegate->SaveMenu->trigger();
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);  // asks for a name
    dialog->reject();
  }

  void saveKeysFollowTheDesktopConvention() {
    WindowHarness h;
    QCOMPARE(h.delegate->SaveMenu->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(h.delegate->SaveAsAudioMenu->shortcut(), QKeySequence("Ctrl+Shift+S"));
    QCOMPARE(h.delegate->ClassicOpenMenu->shortcut(), QKeySequence("Ctrl+Shift+O"));
  }

  // --- A command while a job runs says why it does not run.

  void fileKeysDuringWorkSaySo() {
    WindowHarness h;
    // A load from a FIFO runs until the test writes the samples.
    const QString fifo = dir_.filePath("slow.raw");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    h.delegate->openFile(QFile::encodeName(fifo).toStdString());
    QVERIFY(h.delegate->working());
    int writer = -1;
    // A write end opens only once the reader has opened its own.
    const auto readerWaits = [&writer, &fifo] {
      if (writer < 0) writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      return writer >= 0;
    };
    QTRY_VERIFY(readerWaits());
    h.delegate->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.delegate->window));
    for (const auto& [key, modifiers, word] :
         {std::tuple{Qt::Key_O, Qt::ControlModifier, "Open waits"},
          std::tuple{Qt::Key_S, Qt::ControlModifier, "Save waits"}}) {
      h.delegate->window->statusBar()->clearMessage();
      QTest::keyClick(h.delegate->window, key, modifiers);
      const QString message = h.delegate->window->statusBar()->currentMessage();
      QVERIFY2(message.startsWith(QString(word) + ": an operation is running"),
               qPrintable(message));
    }
    QVERIFY(h.delegate->currentFileDialog() == nullptr);
    const std::vector<float> samples = sine(64);
    QVERIFY(::fcntl(writer, F_SETFL, 0) == 0);
    QVERIFY(::write(writer, samples.data(), samples.size() * 4) == ssize_t(samples.size() * 4));
    ::close(writer);
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t(64));
  }
};

QTEST_MAIN(UnsavedTest)
#include "unsaved_test.moc"
