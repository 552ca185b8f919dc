// SPDX-License-Identifier: MIT
// Work off the main thread: the runner on its own, then the window running a
// long operation on it: the event loop keeps going, the progress shows,
// conflicting commands wait, playback goes on, and a cancel leaves both
// sounds bit for bit as they were.
//
// A job is held at its first progress step by a gate the test opens, so what
// happens while it runs is observed whatever the machine's speed.

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "dsp/hilbert.h"
#include "ui/background_work.h"
#include "ui/waveform_view.h"
#include "ui/work_progress.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

constexpr int kCompletion = 9;
constexpr uint32_t N = 512;
// Large enough that a sideband takes a while on any machine.
constexpr size_t kLarge = 20'000'000;

// Holds every thread that reaches it until the test opens it.
class Gate {
 public:
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  bool reached() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reached_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool reached_ = false;
  bool open_ = false;
};

bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

void type(QLineEdit* field, const QString& text) {
  QVERIFY(field != nullptr);
  field->selectAll();
  QTest::keyClicks(field, text);
}

// The AM sheet's lower sideband, OK pressed: the job starts.
void startLowerSideband(WindowHarness& h) {
  AppDelegate& d = *h.delegate;
  d.AMDialog(nullptr);
  QVERIFY(d.amPanel != nullptr);
  for (QAbstractButton* b : d.amSegment->findChildren<QAbstractButton*>()) {
    if (b->property("segment").toInt() == 1) b->click();
  }
  type(d.amFreqTextField, "300");
  type(d.amIndexTextField, "1");
  QTest::mouseClick(d.amOkButton, Qt::LeftButton);
}

QList<QAction*> conflictingCommands(const AppDelegate& d) {
  return {d.OpenMenu,     d.ClassicOpenMenu, d.SaveAsAudioMenu,
          d.ResampleMenu, d.AMMenu,          d.FMMenu,
          d.HDMenu,       d.RevertMenu,      d.recentMenu->menuAction()};
}

}  // namespace

class BackgroundWorkTest : public QObject {
  Q_OBJECT

 private slots:
  // --- The runner alone.

  void resultArrivesOnTheMainThread() {
    BackgroundWork work;
    QSignalSpy started(&work, &BackgroundWork::started);
    QSignalSpy finished(&work, &BackgroundWork::finished);
    Qt::HANDLE jobThread = nullptr;
    int result = 0;
    Qt::HANDLE doneThread = nullptr;
    QVERIFY(work.start(
        [&jobThread](const WorkControl&) {
          jobThread = QThread::currentThreadId();
          return 42;
        },
        [&](int&& r) {
          result = r;
          doneThread = QThread::currentThreadId();
        }));
    QVERIFY(work.busy());
    QCOMPARE(started.count(), 1);
    QVERIFY(finished.wait());
    QVERIFY(!work.busy());
    QCOMPARE(result, 42);
    QCOMPARE(doneThread, QThread::currentThreadId());
    QVERIFY(jobThread != QThread::currentThreadId());
  }

  void oneJobAtATime() {
    BackgroundWork work;
    Gate gate;
    auto opener = qScopeGuard([&] { gate.open(); });
    int done = 0;
    QVERIFY(work.start(
        [&gate](const WorkControl&) {
          gate.pass();
          return 1;
        },
        [&](int&&) { ++done; }));
    QVERIFY(!work.start([](const WorkControl&) { return 2; }, [&](int&&) { done += 10; }));
    gate.open();
    QTRY_VERIFY(!work.busy());
    QCOMPARE(done, 1);
  }

  void cancelReachesTheJobAndTheNextStartsClear() {
    BackgroundWork work;
    Gate gate;
    auto opener = qScopeGuard([&] { gate.open(); });
    bool sawCancel = false;
    QVERIFY(work.start(
        [&gate](const WorkControl& control) {
          gate.pass();
          return control.cancelled();
        },
        [&](bool&& cancelled) { sawCancel = cancelled; }));
    QTRY_VERIFY(gate.reached());
    work.cancel();
    gate.open();
    QTRY_VERIFY(!work.busy());
    QVERIFY(sawCancel);
    bool again = true;
    QVERIFY(work.start([](const WorkControl& control) { return control.cancelled(); },
                       [&](bool&& cancelled) { again = cancelled; }));
    QTRY_VERIFY(!work.busy());
    QVERIFY(!again);
  }

  void aJobThatMayBeLeftIsLeftWhenItIgnoresTheCancel() {
    BackgroundWork work;
    QSignalSpy finished(&work, &BackgroundWork::finished);
    // Shared with the thread, which may outlive this test's frame.
    auto gate = std::make_shared<Gate>();
    bool delivered = false;
    QVERIFY(work.start(
        [gate](const WorkControl&) {
          gate->pass();  // as a read blocked on a source that never answers
          return 1;
        },
        [&delivered](int&&) { delivered = true; }, BackgroundWork::Leaving::Allowed));
    QTRY_VERIFY(gate->reached());
    work.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!work.busy(), 1000);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(work.jobsLeft(), 1);
    // The next job runs while the left one still waits.
    int next = 0;
    QVERIFY(work.start([](const WorkControl&) { return 2; }, [&next](int&& r) { next = r; }));
    QTRY_COMPARE(next, 2);
    // The left job's result, when it comes, goes nowhere.
    gate->open();
    QVERIFY(!delivered);
  }

  void aJobThatMustBeWaitedForIsNotLeft() {
    BackgroundWork work;
    auto gate = std::make_shared<Gate>();
    QVERIFY(work.start(
        [gate](const WorkControl&) {
          gate->pass();
          return 1;
        },
        [](int&&) {}));
    QTRY_VERIFY(gate->reached());
    work.cancel();
    QVERIFY(!work.leaveJob());
    QVERIFY(work.busy());
    gate->open();
    QTRY_VERIFY(!work.busy());
    QCOMPARE(work.jobsLeft(), 0);
  }

  void aCompletionMayStartTheNextJob() {
    BackgroundWork work;
    QSignalSpy finished(&work, &BackgroundWork::finished);
    std::vector<int> order;
    QVERIFY(work.start([](const WorkControl&) { return 1; },
                       [&](int&& r) {
                         order.push_back(r);
                         QVERIFY(work.start([](const WorkControl&) { return 2; },
                                            [&](int&& s) { order.push_back(s); }));
                       }));
    QTRY_VERIFY(!work.busy());
    QCOMPARE(order, (std::vector<int>{1, 2}));
    QCOMPARE(finished.count(), 1);
  }

  void destroyingTheRunnerCancelsAndNeverCompletes() {
    bool done = false;
    bool cancelledSeen = false;
    {
      BackgroundWork work;
      QVERIFY(work.start(
          [&cancelledSeen](const WorkControl& control) {
            while (!control.cancelled()) QThread::yieldCurrentThread();
            cancelledSeen = true;
            return 0;
          },
          [&](int&&) { done = true; }));
    }
    QCoreApplication::processEvents();
    QVERIFY(cancelledSeen);
    QVERIFY(!done);
  }

  // --- The window.

  void longOperationKeepsTheWindowResponsive() {
    Gate gate;
    WindowHarness h(kCompletion);
    auto opener = qScopeGuard([&] { gate.open(); });
    AppDelegate& d = *h.delegate;
    const std::vector<float> before = sine(kLarge);
    h.load(before, "long.raw");
    d.backgroundWork().progress().onAdvance([&gate](int64_t) { gate.pass(); });

    // Playing when the operation starts, past the fade-in.
    QTest::mouseClick(d.playButton, Qt::LeftButton);
    h.render(N);
    h.render(N);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    startLowerSideband(h);
    QVERIFY(d.working());
    QTRY_VERIFY(gate.reached());

    // The event loop runs: the timer fires, the progress sign appears.
    const int ticksAtStart = ticks;
    QTRY_VERIFY(ticks >= ticksAtStart + 3);
    QTRY_VERIFY(d.workProgress->isVisible());
    QVERIFY(d.workProgress->bar()->isVisible());
    QVERIFY(d.workProgress->cancelButton()->isEnabled());

    // The commands that would conflict wait; revert does nothing meanwhile.
    for (QAction* command : conflictingCommands(d)) {
      QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    }
    d.revertAction(nullptr);
    QVERIFY(sameBytes(h.buffer(), before));

    // Playback goes on with the sound that is published.
    const int64_t played = h.app.totalFrames.load();
    h.render(N);
    QCOMPARE(h.app.totalFrames.load(), played + int64_t{N});
    const std::span<const float> out = h.unit->output();
    QCOMPARE(out.size(), size_t{N});
    QVERIFY(std::memcmp(out.data(), before.data() + played, N * sizeof(float)) == 0);

    gate.open();
    QVERIFY(h.waitForWork());
    QVERIFY(!d.workProgress->isVisible());
    for (QAction* command : conflictingCommands(d)) {
      QVERIFY2(command->isEnabled(), qPrintable(command->objectName()));
    }
    QVERIFY(sameBytes(h.snapshot(), before));
    QCOMPARE(h.app.fBuffersize(), static_cast<int64_t>(kLarge));
    QVERIFY(!sameBytes(h.buffer(), before));
    QVERIFY(d.soundStatusLabel->text().endsWith("after Lower sideband 300 Hz, index 1"));
    QVERIFY(h.alerts.alerts.empty());
  }

  void cancelLeavesBothSoundsBitIdentical_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Cancel button") << "button";
  }
  void cancelLeavesBothSoundsBitIdentical() {
    QFETCH(QString, how);
    Gate gate;
    WindowHarness h(kCompletion);
    auto opener = qScopeGuard([&] { gate.open(); });
    AppDelegate& d = *h.delegate;
    const std::vector<float> older = sine(1000, 0.25f);
    h.load(older, "older.raw");
    d.ustruct.make_revert(older.data(), static_cast<int64_t>(older.size()));
    const std::vector<float> before = sine(kLarge, 0.5f, 0.003);
    h.load(before, "long.raw");
    // The status line's peak comes with the overviews.
    QTRY_VERIFY(d.waveformView->sound().overview != nullptr);
    QTRY_VERIFY(d.waveformView->snapshot().overview != nullptr);
    const std::vector<float> snapshotBefore = h.snapshot();
    const HilbertHistory historyBefore = h.app.hilbert_xv;
    const QString title = d.window->windowTitle();
    const bool modified = d.window->isWindowModified();
    const QString status = d.soundStatusLabel->text();
    d.backgroundWork().progress().onAdvance([&gate](int64_t) { gate.pass(); });

    startLowerSideband(h);
    QTRY_VERIFY(gate.reached());
    if (how == "escape") {
      d.window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(d.window));
      QTest::keyClick(d.window, Qt::Key_Escape);
    } else {
      QTRY_VERIFY(d.workProgress->isVisible());
      QTest::mouseClick(d.workProgress->cancelButton(), Qt::LeftButton);
    }
    QVERIFY(d.backgroundWork().cancelRequested());
    gate.open();
    QVERIFY(h.waitForWork());

    QVERIFY(sameBytes(h.buffer(), before));
    QVERIFY(sameBytes(h.snapshot(), snapshotBefore));
    QVERIFY(h.app.hilbert_xv == historyBefore);
    QCOMPARE(d.window->windowTitle(), title);
    QCOMPARE(d.window->isWindowModified(), modified);
    QCOMPARE(d.soundStatusLabel->text(), status);
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(d.RevertMenu->isEnabled());
  }

  // The FM sheet stays up while its operation runs (completion style): its
  // Cancel then stops the operation, and the sheet goes once it has stopped.
  void aSheetUpWhileItsOperationRunsCancelsIt() {
    Gate gate;
    WindowHarness h(kCompletion);
    auto opener = qScopeGuard([&] { gate.open(); });
    AppDelegate& d = *h.delegate;
    const std::vector<float> before = sine(200'000);
    h.load(before);
    d.backgroundWork().progress().onAdvance([&gate](int64_t) { gate.pass(); });
    d.FMDialog(nullptr);
    type(d.fmFreqTextField, "100");
    type(d.fmIndexTextField, "1");
    QTest::mouseClick(d.fmOkButton, Qt::LeftButton);
    QTRY_VERIFY(gate.reached());
    QVERIFY(d.fmPanel->isVisible());
    QVERIFY(!d.fmOkButton->isEnabled());
    QTest::mouseClick(d.fmCancelButton, Qt::LeftButton);
    QVERIFY(d.backgroundWork().cancelRequested());
    QVERIFY(d.fmPanel->isVisible());
    gate.open();
    QVERIFY(h.waitForWork());
    QVERIFY(!d.fmPanel->isVisible());
    QVERIFY(d.fmOkButton->isEnabled());
    QVERIFY(sameBytes(h.buffer(), before));
    QCOMPARE(d.ustruct.bufsize, int64_t{0});
  }

  // Closing the window during a job cancels it; the window closes once it
  // has stopped, with the sound as it was.
  void closingWaitsForTheJobToStop() {
    Gate gate;
    WindowHarness h(kCompletion);
    auto opener = qScopeGuard([&] { gate.open(); });
    AppDelegate& d = *h.delegate;
    const std::vector<float> before = sine(200'000);
    h.load(before);
    d.backgroundWork().progress().onAdvance([&gate](int64_t) { gate.pass(); });
    startLowerSideband(h);
    QTRY_VERIFY(gate.reached());
    d.QuitMenu->trigger();
    QVERIFY(d.window->isVisible());
    QVERIFY(d.backgroundWork().cancelRequested());
    gate.open();
    QVERIFY(h.waitForWork());
    QTRY_VERIFY(!d.window->isVisible());
    QVERIFY(sameBytes(h.buffer(), before));
  }
};

QTEST_MAIN(BackgroundWorkTest)
#include "background_work_test.moc"
