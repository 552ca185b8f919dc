// SPDX-License-Identifier: MIT
// The window's desktop habits: opening the file named on the command line or
// dropped on the window, File > Open Recent, the dialogs' folders, the save
// types, the shortcuts, the About box, the meter's reset, and a quiet
// standard error. The program itself is started for --help, --version and
// a normal start.

#include <RtAudio.h>
#include <ebur128.h>
#include <sndfile.h>
#include <soxr.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "ui/about_box.h"
#include "ui/level_opengl_view.h"
#include "ui/message_box_presenter.h"
#include "ui/recent_files.h"
#include "ui/save_file_types.h"
#include "ui/window_log.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

// Drives real windows inside the test process through WindowHarness, and starts the qelp binary as
// a child where the exit code and output streams are what matters. The tests share one temporary
// folder and one raw tone, both checked in initTestCase, while the list of recent files is emptied
// before each test. Opening and saving run as background work, so a test starts them, waits, and
// only then compares the buffer, title, menu, alerts or files on disk.
constexpr uint32_t N = 256;
// Where prev_v() rests once the meter is cleared. The level and prev_cv() go to 0 instead, so the
// three cannot be checked against one number.
constexpr float kEmptyMeterTop = -0.98f;

// Writes the samples as bare floats in the machine's byte order, with no header. A failed open or
// a short write gives an empty string, which callers can test for; the file is closed by the time
// the path is returned.
QString writeRaw(const QString& path, const std::vector<float>& samples) {
  QFile f(path);
  const auto bytes = static_cast<qint64>(samples.size() * sizeof(float));
  if (!f.open(QIODevice::WriteOnly) ||
      f.write(reinterpret_cast<const char*>(samples.data()), bytes) != bytes) {
    return {};
  }
  return path;
}

// openFile takes a path as bytes in the encoding Qt uses for file names, so a QString has to be
// converted first.
std::string native(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The files of File > Open Recent, newest first.
QStringList recentMenuFiles(const AppDelegate& d) {
  QStringList files;
  for (QAction* item : d.recentMenu->actions()) {
    // Only the entries for files carry data. Clear Menu has none, which is how it stays out of the
    // result.
    if (item->data().isValid()) files << item->data().toString();
  }
  return files;
}

// Looks the item up by object name at each call, so a test that asks again after the list has
// changed does not rely on the earlier pointer.
QAction* clearRecentItem(const AppDelegate& d) {
  return d.recentMenu->findChild<QAction*>("clearRecentMenu");
}

// An exitCode of -1 means that the program did not end normally, whether it failed to start, ran
// too long or crashed.
struct Run {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Blocks until the child ends, for at most 60 seconds. After that the child is killed and waited
// for, so that no running process is left when p is destroyed, and the Run comes back with -1 and
// no output.
Run runQelp(const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(QELP_BINARY), args);
  Run run;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  // After a crash exitCode() means nothing, so it is replaced by -1 and cannot pass for a real
  // status.
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.out = p.readAllStandardOutput();
  run.err = p.readAllStandardError();
  return run;
}

// Every line written on standard error, blank ones too: the audio and MIDI
// libraries' own warnings go through qelp's log as well, so nothing else may
// appear.
QStringList logLines(const QByteArray& err) {
  // Text ending in one newline splits into its lines plus an empty piece. Only that one piece is
  // dropped: "a", newline, newline still counts as two lines, the second blank, and no output at
  // all gives an empty list.
  QStringList lines = QString::fromUtf8(err).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the last line's end
  return lines;
}

// Sends both events directly, so the answers are ready on return. The drop is sent even when the
// enter was refused, which lets a test check the two answers separately. The data stays the
// caller's to delete.
void sendDrop(QWidget* target, QMimeData* data, bool* entered, bool* dropped) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  *entered = enter.isAccepted();
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  *dropped = drop.isAccepted();
}

}  // namespace

// Qt Test runs the private slots in the order they stand here, and a slot ending in _data supplies
// the rows for the slot of the same name without it. A failed QVERIFY or QCOMPARE returns only
// from the function it is in.
class DesktopTest : public QObject {
  Q_OBJECT

 private:
  // Shared by all the tests and removed with this object. Files pile up in it during the run, so a
  // test that writes one needs a name no other test uses.
  QTemporaryDir dir_;
  QString tone_;  // a raw sine of 4800 samples

  // The default length is what tests look for in fBuffersize() to tell that the tone was loaded.
  // An empty result means that the write failed.
  QString makeTone(const QString& name, size_t count = 4800) {
    return writeRaw(dir_.filePath(name), sine(count, 0.5f));
  }

 private slots:
  // Runs once, before the tests. If a check fails here, Qt Test runs none of them, as they need
  // the folder and the tone.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    isolateSettings();
    tone_ = makeTone("tone.raw");
    QVERIFY(!tone_.isEmpty());
  }

  // The recent list is stored outside the window and would otherwise carry over from one test to
  // the next. Qt Test calls this before each data row as well.
  void init() { clearRecentFiles(); }

  // --- qelp FILE, as main does it.

  void commandLineFileOpensAsTheOpenDialogDoes() {
    WindowHarness h;
    h.delegate->openFile(native(tone_));
    // The sound, the title and the recent list are compared only once the background work has
    // ended.
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t{4800});
    QVERIFY(h.delegate->window->windowTitle().contains("tone.raw"));
    // The dialog's boxes unticked: a peak of 0.5 is not scaled.
    QVERIFY(h.buffer() == sine(4800, 0.5f));
    QCOMPARE(recentFiles(), QStringList{tone_});
  }

  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << "--help" << 0 << "Usage: qelp [OPTIONS] [FILE]\n"
                            << "";
    QTest::newRow("-h") << "-h" << 0 << "Usage: qelp [OPTIONS] [FILE]\n"
                        << "";
    QTest::newRow("--version") << "--version" << 0 << "qelp " QELP_VERSION "\n"
                               << "";
    QTest::newRow("unknown") << "--bogus" << 2 << ""
                             << "qelp: unknown option '--bogus'\nTry 'qelp --help'.\n";
  }
  void helpAndVersionNeedNoDisplay() {
    QFETCH(QString, option);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // A platform set for the test run, such as offscreen, would let the program start without a
    // display and hide that it needed one. With all three variables gone, these options must be
    // answered before Qt connects to a display.
    env.remove("QT_QPA_PLATFORM");
    const Run run = runQelp({option}, env);
    QCOMPARE(run.exitCode, status);
    // The help rows hold only the first line of the text, so the rest of the help can change
    // without touching this test. The other rows are compared whole.
    if (out.endsWith("[FILE]\n")) {
      QVERIFY(QString::fromUtf8(run.out).startsWith(out));
    } else {
      QCOMPARE(QString::fromUtf8(run.out), out);
    }
    QCOMPARE(QString::fromUtf8(run.err), err);
  }

  void normalStartWritesOnlyTheVersionLine() {
    QTemporaryDir runtime;
    QTemporaryDir config;
    QVERIFY(runtime.isValid() && config.isValid());
    // Qt warns on standard error when the runtime folder is open to others, and that extra line
    // would upset the count below.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QELP_STARTUP_PROBE", "1");  // quits once the window is shown
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    // A rule inherited from the caller's environment could switch the debug lines on in the run
    // that should be quiet.
    env.remove("QT_LOGGING_RULES");

    const Run quiet = runQelp({}, env);
    QCOMPARE(quiet.exitCode, 0);
    const QStringList lines = logLines(quiet.err);
    // A wrong count returns from the test here, so lines[0] is not read from an empty list.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("Version Minor = "), qPrintable(lines.join('|')));

    // The chatter is still there for whoever asks.
    const Run verbose = runQelp({"--verbose"}, env);
    QCOMPARE(verbose.exitCode, 0);
    QVERIFY(logLines(verbose.err).size() > 1);
    QVERIFY(logLines(verbose.err).contains(lines[0]));
    // Asks for the same lines through Qt's logging rules, without --verbose. Both runs must write
    // identical text, so a debug line that varies from start to start, such as one with a time in
    // it, would break the comparison.
    env.insert("QT_LOGGING_RULES", "qelp.debug=true");
    const Run rules = runQelp({}, env);
    QCOMPARE(logLines(rules.err), logLines(verbose.err));
  }

  void logLevelFollowsVerboseAndTheLoggingRules() {
    QCOMPARE(windowLogLevel(false), LogLevel::kInfo);
    QCOMPARE(windowLogLevel(true), LogLevel::kDebug);
    // Filter rules apply to the whole process, so they are taken away again below, and the level
    // must then fall back.
    QLoggingCategory::setFilterRules("qelp.debug=true");
    QCOMPARE(windowLogLevel(false), LogLevel::kDebug);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(windowLogLevel(false), LogLevel::kInfo);
  }

  // --- Drops.

  void droppedLocalFileOpens() {
    WindowHarness h;
    // The remote address has to be passed over and the first local file taken. second.raw is never
    // written, so opening that one instead could not give 4800 samples.
    auto* data = new QMimeData;
    data->setUrls({QUrl("https://example.org/remote.raw"), QUrl::fromLocalFile(tone_),
                   QUrl::fromLocalFile(dir_.filePath("second.raw"))});
    bool entered = false;
    bool dropped = false;
    sendDrop(h.delegate->window, data, &entered, &dropped);
    QVERIFY(entered);
    QVERIFY(dropped);
    // The drop returns before the file has been read, so the size is polled while the event loop
    // runs.
    QTRY_COMPARE(h.app.fBuffersize(), int64_t{4800});
    QVERIFY(h.delegate->window->windowTitle().contains("tone.raw"));
    QVERIFY(h.delegate->window->acceptDrops());
    delete data;
  }

  void dropWithoutALocalFileIsRefused() {
    WindowHarness h;
    auto* data = new QMimeData;
    data->setUrls({QUrl("https://example.org/remote.raw")});
    // The text names a file that exists, yet only a URL to a local file may count as a drop.
    data->setText(tone_);
    bool entered = true;
    bool dropped = true;
    sendDrop(h.delegate->window, data, &entered, &dropped);
    QVERIFY(!entered);
    QVERIFY(!dropped);
    // Gives an open that was wrongly queued the chance to start before the size is checked.
    QCoreApplication::processEvents();
    QCOMPARE(h.app.fBuffersize(), int64_t{0});
    delete data;
  }

  // --- Open Recent.

  void recentFilesKeepTheLastTenNewestFirst() {
    WindowHarness h;
    QStringList opened;
    for (int i = 0; i < 12; ++i) {
      const QString path = makeTone(QStringLiteral("r%1.raw").arg(i), 10);
      h.delegate->openFile(native(path));
      QVERIFY(h.waitForWork());
      // Prepending keeps the list in menu order: r11 first and r0 last, so that mid(0, 10) leaves
      // out r1 and r0.
      opened.prepend(path);
    }
    QCOMPARE(recentMenuFiles(*h.delegate), opened.mid(0, 10));
    // Opening one again moves it to the top, once.
    h.delegate->openFile(native(opened[5]));
    QVERIFY(h.waitForWork());
    QStringList expected = opened.mid(0, 10);
    // opened[5] is r6, so the expected order becomes r6, r11, r10, r9, r8, r7, r5 and on down to
    // r2.
    expected.move(5, 0);
    QCOMPARE(recentMenuFiles(*h.delegate), expected);

    // The list outlives the window.
    WindowHarness second;
    // This window has opened nothing itself, so its menu can only come from the stored list.
    QCOMPARE(recentMenuFiles(*second.delegate), expected);
  }

  void recentItemOpensTheFile() {
    WindowHarness h;
    // A length of its own lets fBuffersize() tell which of the two files is loaded.
    const QString other = makeTone("other.raw", 100);
    h.delegate->openFile(native(tone_));
    QVERIFY(h.waitForWork());
    h.delegate->openFile(native(other));
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t{100});
    const QList<QAction*> items = h.delegate->recentMenu->actions();
    QVERIFY(items.size() >= 2);
    // The file opened last stands at index 0, so the tone, opened first, is at index 1.
    QCOMPARE(items[1]->data().toString(), tone_);
    items[1]->trigger();
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t{4800});
    QVERIFY(h.delegate->window->windowTitle().contains("tone.raw"));
  }

  void missingRecentFileIsTakenOffWithAWord() {
    WindowHarness h;
    const QString gone = makeTone("gone.raw", 100);
    h.delegate->openFile(native(gone));
    QVERIFY(h.waitForWork());
    h.delegate->openFile(native(tone_));
    QVERIFY(h.waitForWork());
    QVERIFY(QFile::remove(gone));
    // Deleting the file does not change the menu by itself; the loss is noticed when the item is
    // chosen.
    QCOMPARE(recentMenuFiles(*h.delegate), (QStringList{tone_, gone}));
    h.delegate->recentMenu->actions()[1]->trigger();
    QVERIFY(h.waitForWork());
    // The entry must leave both the menu on screen and the stored list, or it would be back in the
    // next window.
    QCOMPARE(recentMenuFiles(*h.delegate), QStringList{tone_});
    QCOMPARE(recentFiles(), QStringList{tone_});
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY(h.alerts.alerts[0].style == AlertStyle::Warning);
    QCOMPARE(h.alerts.alerts[0].title, std::string(kWarningTitle));
    QCOMPARE(QString::fromStdString(h.alerts.alerts[0].message),
             QStringLiteral("The file “%1” no longer exists.").arg(gone));
    QCOMPARE(h.alerts.alerts[0].informative,
             std::string("It has been taken off File › Open Recent."));
    QCOMPARE(h.app.fBuffersize(), int64_t{4800});  // the sound stays
  }

  void clearMenuEmptiesTheList() {
    WindowHarness h;
    // With no files to forget, the item is there but disabled; it is enabled by the first file and
    // disabled again after clearing.
    QVERIFY(!clearRecentItem(*h.delegate)->isEnabled());
    h.delegate->openFile(native(tone_));
    QVERIFY(h.waitForWork());
    QAction* clear = clearRecentItem(*h.delegate);
    QCOMPARE(clear->text(), QString("Clear Menu"));
    QVERIFY(clear->isEnabled());
    clear->trigger();
    QVERIFY(recentMenuFiles(*h.delegate).isEmpty());
    QVERIFY(recentFiles().isEmpty());
    QVERIFY(!clearRecentItem(*h.delegate)->isEnabled());
  }

  void refusedFileIsNotRemembered() {
    WindowHarness h;
    const QString broken = dir_.filePath("broken.caf");
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A CAF header cut short: the content is claimed, and refused.
    f.write(QByteArray("caff\x00\x01\x00\x00desc", 12));
    // Closing writes out what QFile still holds in its buffer, so that the open below finds the
    // bytes on disk.
    f.close();
    h.delegate->openFile(native(broken));
    QVERIFY(h.waitForWork());
    QVERIFY(recentFiles().isEmpty());
  }

  // --- Dialog folders.

  void dialogsStartInTheirLastFolder() {
    // Two separate folders, so that the one used for opening and the one used for saving can be
    // told apart.
    QTemporaryDir openFolder;
    QTemporaryDir saveFolder;
    WindowHarness h;
    h.delegate->OpenDialog(nullptr);
    QFileDialog* open = h.delegate->currentFileDialog();
    QVERIFY(open != nullptr);
    const QString path = writeRaw(openFolder.filePath("t.raw"), sine(64));
    open->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog, so it is called through the base
    // class.
    static_cast<QDialog*>(open)->accept();
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t{64});

    h.delegate->SaveAsAudioDialog(nullptr);
    QFileDialog* save = h.delegate->currentFileDialog();
    QVERIFY(save != nullptr);
    // Nothing has been saved yet, so the save dialog falls back on the folder of the last open.
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QDir(save->directory()).canonicalPath(), QDir(openFolder.path()).canonicalPath());
    save->selectFile(saveFolder.filePath("s.caf"));
    static_cast<QDialog*>(save)->accept();
    QVERIFY(h.waitForWork());
    QVERIFY(QFileInfo::exists(saveFolder.filePath("s.caf")));

    h.delegate->OpenDialog(nullptr);
    open = h.delegate->currentFileDialog();
    // Saving elsewhere must not move the open dialog; from here on each dialog has its own folder.
    QCOMPARE(QDir(open->directory()).canonicalPath(), QDir(openFolder.path()).canonicalPath());
    open->reject();
    h.delegate->SaveAsAudioDialog(nullptr);
    save = h.delegate->currentFileDialog();
    QCOMPARE(QDir(save->directory()).canonicalPath(), QDir(saveFolder.path()).canonicalPath());
    save->reject();
  }

  // --- Save types.

  void saveOffersTwoTypes() {
    WindowHarness h;
    h.load(sine(100));
    h.delegate->SaveAsAudioDialog(nullptr);
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->nameFilters(),
             (QStringList{"CAF audio file (*.caf *.CAF)", "AIFF-C audio file (*.aif *.AIF)"}));
    // CAF comes first and is preselected, which the key presses in saveNamesFollowTheChosenType
    // rely on.
    QCOMPARE(dialog->selectedNameFilter(), QString("CAF audio file (*.caf *.CAF)"));
    dialog->reject();
  }

  // filter is an index into saveNameFilters(): 0 for CAF, 1 for AIFF-C. A foreign extension is
  // replaced and the notice says so, as with type-a.wav becoming type-a.caf, while a name ending
  // in .aif keeps its type even under the CAF filter.
  void saveNamesFollowTheChosenType_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("notice");
    QTest::newRow("caf, other extension")
        << 0 << "type-a.wav"
        << "type-a.caf"
        << "Saved as type-a.caf (a CAF file ends in .caf, not .wav)";
    QTest::newRow("aiff, other extension")
        << 1 << "type-b.wav"
        << "type-b.aif"
        << "Saved as type-b.aif (an AIFF-C file ends in .aif, not .wav)";
    QTest::newRow("aiff, no extension") << 1 << "type-c"
                                        << "type-c.aif"
                                        << "";
    QTest::newRow("caf, no extension") << 0 << "type-d"
                                       << "type-d.caf"
                                       << "";
    QTest::newRow("caf filter, aif name") << 0 << "type-e.aif"
                                          << "type-e.aif"
                                          << "";
  }
  void saveNamesFollowTheChosenType() {
    QFETCH(int, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, notice);
    WindowHarness h;
    h.load(sine(300, 0.4f));
    h.delegate->SaveAsAudioDialog(nullptr);
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    // The type is chosen as a user does, in the dialog's list of types.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types != nullptr);
    types->setFocus();
    // The list starts on CAF, its first row: Up has nowhere to go and stays there, and Down moves
    // to AIFF-C. The next line confirms the choice before a name is typed.
    QTest::keyClick(types, filter == 0 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(dialog->selectedNameFilter(), saveNameFilters()[filter]);
    typePathAndEnter(dialog, dir_.filePath(typed));
    // A check that fails inside the helper returns only from the helper, so the test has to stop
    // itself.
    if (QTest::currentTestFailed()) return;
    QVERIFY(h.delegate->currentFileDialog() == nullptr);
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
    // Each row has its own name: the one file written is the right one.
    const QStringList made =
        QDir(dir_.path()).entryList({typed.section('.', 0, 0) + ".*"}, QDir::Files);
    // type-a.wav is looked up as type-a.*, so a file written under the typed name as well would
    // show up here and fail the test.
    QCOMPARE(made, QStringList{written});
    QCOMPARE(h.delegate->window->statusBar()->currentMessage(), notice);
  }

  // --- Shortcuts.

  void shortcutsDoNotClashWithTheUsualOnes() {
    WindowHarness h;
    QCOMPARE(h.delegate->FMMenu->shortcut(), QKeySequence("Ctrl+Shift+P"));
    QCOMPARE(h.delegate->HDMenu->shortcut(), QKeySequence("Ctrl+Shift+H"));
    const QKeySequence::StandardKey usual[] = {
        QKeySequence::Find,       QKeySequence::FindNext,  QKeySequence::FindPrevious,
        QKeySequence::Replace,    QKeySequence::Print,     QKeySequence::New,
        QKeySequence::Close,      QKeySequence::Copy,      QKeySequence::Paste,
        // Italic is left out: Ctrl+I is File > Import here, as a sound has no italics.
        QKeySequence::Cut,        QKeySequence::SelectAll, QKeySequence::Bold,
        QKeySequence::Underline,  QKeySequence::Back,
        QKeySequence::Forward,    QKeySequence::Refresh,   QKeySequence::AddTab,
        QKeySequence::Preferences};
    // Named outright because keyBindings() answers for the current platform and may not list these
    // two for Find and Replace.
    QList<QKeySequence> taken = {QKeySequence("Ctrl+F"), QKeySequence("Ctrl+H")};
    for (QKeySequence::StandardKey key : usual) taken += QKeySequence::keyBindings(key);
    QList<QKeySequence> ours;
    for (QAction* action : h.delegate->window->findChildren<QAction*>()) {
      for (const QKeySequence& s : action->shortcuts()) {
        QVERIFY2(!taken.contains(s), qPrintable(action->text() + " " + s.toString()));
        // Qt treats a key shared by two enabled actions as ambiguous and triggers neither, so a
        // duplicate would leave both commands without their shortcut.
        QVERIFY2(!ours.contains(s), qPrintable("twice: " + s.toString()));
        ours << s;
      }
    }
  }

  void ctrlShiftZAlsoReverts() {
    WindowHarness h;
    const std::vector<float> older = sine(100, 0.2f);
    const std::vector<float> newer = sine(200, 0.6f);
    h.load(newer);
    // Reverting swaps the two sounds: the first key press brings back the 100 older samples and
    // keeps the 200 newer ones, which the second press then restores.
    h.delegate->ustruct.make_revert(older.data(), static_cast<int64_t>(older.size()));
    h.delegate->window->activateWindow();
    // Shortcuts work only in the active window, so a key sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(h.delegate->window));
    QTest::keyClick(h.delegate->window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(h.buffer() == older);
    QTest::keyClick(h.delegate->window, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(h.buffer() == newer);
  }

  // --- About.

  void aboutNamesTheLibrariesAndTheirVersions() {
    const QString text = aboutText();
    QString sndfile = QString::fromLatin1(sf_version_string());
    // The library reports its name in front of the number, while the About text puts a space
    // between them. The newline in the check below makes the whole version match, not just its
    // beginning.
    sndfile.remove("libsndfile-");
    QVERIFY(text.startsWith("qelp " QELP_VERSION "\n"));
    QVERIFY(text.contains(QStringLiteral("Qt ") + qVersion() + "\n"));
    QVERIFY(text.contains("libsndfile " + sndfile + "\n"));
    QVERIFY(text.contains("RtAudio " + QString::fromStdString(RtAudio::getVersion()) + "\n"));
    QString soxr = QString::fromLatin1(soxr_version());
    soxr.remove("libsoxr-");
    QVERIFY(text.contains("libsoxr " + soxr + "\n"));
    int major = 0, minor = 0, patch = 0;
    ebur128_get_version(&major, &minor, &patch);
    QVERIFY(text.contains(QStringLiteral("libebur128 %1.%2.%3\n").arg(major).arg(minor).arg(patch)));
    QVERIFY(!text.contains("RtMidi"));  // the MIDI input is qelp's own
    // Only the form of this version is checked, three numbers with dots between, and that it ends
    // the text.
    QVERIFY(text.contains(QRegularExpression("Highway \\d+\\.\\d+\\.\\d+$")));
  }

  void helpMenuShowsTheAboutBox() {
    WindowHarness h;
    QVERIFY(h.delegate->AboutMenu != nullptr);
    QCOMPARE(h.delegate->AboutMenu->text(), QString("&About qelp"));
    QString shownTitle;
    QString shownText;
    // The box is modal, so trigger() below does not return until it is closed. The timer is set
    // first and fires inside the box's own event loop, where it reads the texts and accepts. With
    // no box it leaves both strings empty and the comparisons fail.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shownTitle = box->windowTitle();
      shownText = box->text();
      box->accept();
    });
    h.delegate->AboutMenu->trigger();
    QCOMPARE(shownTitle, QString("About qelp"));
    QCOMPARE(shownText, aboutText());
  }

  // --- Test button.

  void testButtonSaysWhatItDoes() {
    WindowHarness h;
    QCOMPARE(h.delegate->testButton->toolTip(),
             QString("Meter check for developers: while nothing plays, shows a random level "
                     "(Alt-click: clears the meter)"));
  }

  // --- The meter.

  void loadClearsAStaleMeter() {
    WindowHarness h;
    h.load(sine(100, 0.9f));
    // What a loud frame leaves: a level and a top in the red.
    h.app.value.store(0.95f);
    // The meter is set by hand, so the test needs no playback and any change seen afterwards comes
    // from loading the file.
    h.delegate->levelView->setPrev_v(0.9f);
    h.delegate->levelView->setPrev_cv(0.95f);
    h.delegate->openFile(native(tone_));
    QVERIFY(h.waitForWork());
    QCOMPARE(h.app.fBuffersize(), int64_t{4800});
    QCOMPARE(h.app.value.load(), 0.0f);
    QCOMPARE(h.delegate->levelView->prev_v(), kEmptyMeterTop);
    QCOMPARE(h.delegate->levelView->prev_cv(), 0.0f);
  }

  void meterClearsWhenPlaybackGoesIdle() {
    WindowHarness h;
    h.load(sine(100 * N, 0.99f, 0.25));
    QTest::mouseClick(h.delegate->playButton, Qt::LeftButton);
    // Four calls play 1024 of the 25600 samples, so the sound is still far from its end when it is
    // halted.
    for (int i = 0; i < 4; ++i) h.render(N);
    // The level can be negative, so its size is what counts.
    QVERIFY(std::fabs(h.app.value.load()) > 0.5f);
    h.delegate->levelView->setPrev_v(0.9f);
    // Playback ends with no render call after the loud one.
    h.playback->halt();
    // Called by hand, since no render call follows the halt: this is where the window must notice
    // that playback has stopped and clear the meter.
    h.delegate->drainPlaybackRequests();
    QCOMPARE(h.app.value.load(), 0.0f);
    QCOMPARE(h.delegate->levelView->prev_v(), kEmptyMeterTop);

    // While idle, the Test button's level stays until something changes.
    QTest::mouseClick(h.delegate->testButton, Qt::LeftButton);
    // The button shows a random level, so it is read back rather than predicted. The second drain
    // finds playback idle as before and must leave it alone, as the meter is cleared on the change
    // to idle and not at every call.
    const float test = h.app.value.load();
    h.delegate->drainPlaybackRequests();
    QCOMPARE(h.app.value.load(), test);
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
