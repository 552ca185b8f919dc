// SPDX-License-Identifier: MIT
// Crash recovery in the window: the copy is written after each change, goes
// after a clean save or quit, is offered at the next start and comes back as
// it was; SIGTERM and SIGHUP write it before the process ends. The copy is
// read back with ffmpeg, an independent reader.

#include <QAbstractButton>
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
#include <csignal>
#include <cstring>

#include "ui/recovery_file.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

std::vector<float> decoded(const std::string& path) {
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", QFile::decodeName(path.c_str()), "-f", "f32le", "-"});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  const QByteArray bytes = p.readAllStandardOutput();
  std::vector<float> out(static_cast<size_t>(bytes.size()) / 4);
  std::memcpy(out.data(), bytes.constData(), out.size() * 4);
  return out;
}

void resample(WindowHarness& h, const char* factor) {
  h.delegate->ResampleDialog(nullptr);
  h.delegate->resamplingTextField->setText(factor);
  QTest::mouseClick(h.delegate->resamplingOkButton, Qt::LeftButton);
  QVERIFY(h.waitForWork());
}

std::optional<FoundRecovery> copyOf(WindowHarness& h) {
  h.delegate->recovery().waitUntilIdle();
  return RecoveryFile::find(h.delegate->recovery().folder());
}

// The sound the copy holds, once it is on disk.
std::vector<float> copiedSound(WindowHarness& h) {
  const std::optional<FoundRecovery> found = copyOf(h);
  return found ? decoded(found->soundPath) : std::vector<float>{};
}

}  // namespace

class RecoveryTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void eachChangeIsCopiedAndASaveRemovesIt() {
    WindowHarness h;
    // The state folder is the test's own.
    QVERIFY(h.delegate->recovery().folder().find(isolateSettings().toStdString()) == 0);
    h.load(sine(1000, 0.5f), "take.raw");
    QVERIFY(!copyOf(h));  // nothing unsaved yet

    resample(h, "2");
    QCOMPARE(copiedSound(h), h.buffer());
    const std::optional<FoundRecovery> found = copyOf(h);
    QVERIFY(found.has_value());
    QCOMPARE(found->info.sourceName, std::string("take.raw"));
    QCOMPARE(found->info.rate, h.app.R);

    // A revert is a change too.
    h.delegate->RevertMenu->trigger();
    QCOMPARE(copiedSound(h), h.buffer());

    h.delegate->SaveAsAudioDialog(nullptr);
    typePathAndEnter(h.delegate->currentFileDialog(), dir_.filePath("kept.caf"));
    QVERIFY(h.waitForWork());
    QVERIFY(!h.delegate->window->isWindowModified());
    QVERIFY(!copyOf(h));
  }

  void quitRemovesIt_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Discard") << int(QMessageBox::Discard);
    QTest::newRow("Save") << int(QMessageBox::Save);
  }
  void quitRemovesIt() {
    QFETCH(int, answer);
    WindowHarness h;
    h.load(sine(1000, 0.5f), "quit.raw");
    resample(h, "2");
    QVERIFY(copyOf(h));
    h.delegate->window->close();
    QVERIFY(h.answerUnsavedPrompt(answer));
    if (answer == QMessageBox::Save) {
      typePathAndEnter(h.delegate->currentFileDialog(), dir_.filePath("quit.caf"));
      QVERIFY(h.waitForWork());
    }
    QTRY_VERIFY(!h.delegate->window->isVisible());
    QVERIFY(!copyOf(h));
  }

  void theNextStartOffersIt() {
    std::vector<float> edited;
    {
      WindowHarness first;
      first.load(sine(2000, 0.5f), "crashed.raw");
      resample(first, "0.5");
      edited = first.buffer();
      QVERIFY(copyOf(first));
      first.keepRecovery = true;  // as a crash would leave it
    }
    {
      // Restore: the sound comes back as it was, unsaved, under its name.
      WindowHarness h;
      QMessageBox* prompt = h.delegate->recoveryPrompt();
      QVERIFY(prompt != nullptr);
      QTRY_VERIFY(prompt->isVisible());
      QVERIFY2(prompt->text().contains("crashed.raw"), qPrintable(prompt->text()));
      // `qelp FILE` waits for the answer.
      const QString other = dir_.filePath("other.raw");
      QFile f(other);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(400, '\0'));
      f.close();
      h.delegate->openFile(QFile::encodeName(other).toStdString());
      QVERIFY(!h.delegate->working());

      prompt->findChild<QPushButton*>("restoreButton")->click();
      QVERIFY(h.waitForWork());
      QVERIFY(h.alerts.alerts.empty());
      QCOMPARE(h.buffer(), edited);
      QVERIFY(h.delegate->window->isWindowModified());
      QVERIFY(h.delegate->window->windowTitle().contains("crashed.raw"));
      QVERIFY2(h.delegate->soundStatusLabel->text().endsWith("recovered"),
               qPrintable(h.delegate->soundStatusLabel->text()));
      // Then the file that waited: it asks, as the sound is unsaved.
      QTRY_VERIFY(h.delegate->unsavedPrompt() != nullptr);
      QVERIFY(h.answerUnsavedPrompt(QMessageBox::Cancel));
      QCOMPARE(h.buffer(), edited);
      // The copy stays while the sound is unsaved.
      QCOMPARE(copiedSound(h), edited);
      h.keepRecovery = true;
    }
    {
      // Discard: the copy goes.
      WindowHarness h;
      QMessageBox* prompt = h.delegate->recoveryPrompt();
      QVERIFY(prompt != nullptr);
      QTRY_VERIFY(prompt->isVisible());
      prompt->button(QMessageBox::Discard)->click();
      QVERIFY(!copyOf(h));
      QCOMPARE(h.app.fBuffersize(), int64_t(0));
    }
    WindowHarness none;
    QVERIFY(none.delegate->recoveryPrompt() == nullptr);
  }

  void terminationSignalsWriteTheCopyFirst_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void terminationSignalsWriteTheCopyFirst() {
    QFETCH(int, signal);
    WindowHarness h;
    int ended = 0;
    std::vector<float> onDiskAtTheEnd;
    h.delegate->signalExit = [&](int s) {
      ended = s;
      // What the process would leave behind as it ends.
      const std::optional<FoundRecovery> found = RecoveryFile::find(h.delegate->recovery().folder());
      if (found) onDiskAtTheEnd = decoded(found->soundPath);
    };
    h.delegate->endCleanlyOnSignals();
    h.load(sine(3000, 0.5f), "signalled.raw");
    resample(h, "2");
    resample(h, "0.5");
    const std::vector<float> edited = h.buffer();
    // Whatever the background copies did, the signal's own write is what is found.
    h.delegate->recovery().removeNow();

    ::raise(signal);
    QTRY_COMPARE(ended, signal);
    QCOMPARE(onDiskAtTheEnd, edited);
  }

  void theProgramEndsWithTheSignal() {
    // The real program, as a session manager ends it: the status is the signal's.
    QProcess qelp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", dir_.filePath("child-state"));
    env.insert("XDG_CONFIG_HOME", dir_.filePath("child-config"));
    qelp.setProcessEnvironment(env);
    qelp.start(QELP_BINARY, {"--verbose"});
    QVERIFY(qelp.waitForStarted());
    // Up once it has said its version line.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += qelp.readAllStandardError()).contains("Version Minor"),
                             20000);
    qelp.terminate();  // SIGTERM
    QVERIFY(qelp.waitForFinished(10000));
    QCOMPARE(qelp.exitStatus(), QProcess::CrashExit);
  }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
