// SPDX-License-Identifier: MIT
#include "ui_test_support.h"

#include <QFile>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "core/sample_block.h"

namespace qelp::test {

QString isolateSettings() {
  // One folder for the whole test process, removed at its end.
  static QTemporaryDir folder;
  // A static initialiser runs once per process, however many harnesses call this. The paths must
  // be set before the window creates its settings, since QSettings::setPath does not affect
  // existing objects.
  static const bool pointed = [] {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder.filePath("state")));
    return true;
  }();
  (void)pointed;
  return folder.path();
}

WindowHarness::WindowHarness(int versionMinor) {
  isolateSettings();
  setAlertPresenter(&alerts);
  auto manual = std::make_unique<ManualOutputUnit>(48000.0);
  // The pointer is taken before the unit moves into Playback, which owns it from then on.
  unit = manual.get();
  playback = std::make_unique<Playback>(app, std::move(manual));
  delegate = std::make_unique<AppDelegate>(app, *playback);
  if (!delegate->loadMainWindow()) QTest::qFail("main window did not load", __FILE__, __LINE__);
  delegate->applicationDidFinishLaunching();
  // Applied after the launch call, so start-up cannot overwrite the test's choice.
  if (versionMinor >= 0) app.versionMinor = versionMinor;
  delegate->window->show();
  if (!QTest::qWaitForWindowExposed(delegate->window)) {
    QTest::qFail("main window not exposed", __FILE__, __LINE__);
  }
}

// The delegate goes before the playback it refers to, and the alert presenter stays until both are
// gone, so alerts raised during teardown are still recorded. The unit pointer dangles once
// playback is reset.
WindowHarness::~WindowHarness() {
  if (!keepRecovery) delegate->recovery().removeNow();
  delegate.reset();
  playback.reset();
  setAlertPresenter(nullptr);
}

void WindowHarness::load(std::span<const float> samples, const std::string& name) {
  std::optional<SampleBlock> block = SampleBlock::copyOf(samples);
  delegate->soundWillChange();
  app.buffer.replace(std::move(*block));
  delegate->soundChanged(SoundChange::loaded(name, false));
}

void WindowHarness::dropSnapshot() {
  delegate->soundWillChange();
  delegate->ustruct = undo_struct{};
  delegate->soundChanged(SoundChange::unchanged());
}

// Returns a copy, so a test can compare it after the sound has been replaced. With no sound it is
// empty.
std::vector<float> WindowHarness::buffer() const {
  const BufferView v = app.current();
  return {v.fBuffer, v.fBuffer + v.fBuffersize};
}

// Takes only the first bufsize samples of the block.
std::vector<float> WindowHarness::snapshot() const {
  const auto s = delegate->ustruct.buf.samples();
  return {s.begin(), s.begin() + delegate->ustruct.bufsize};
}

bool WindowHarness::waitForWork(int timeoutMs) {
  return QTest::qWaitFor([this] { return !delegate->working(); }, timeoutMs);
}

// Also returns false when the question lacks the given button. The click runs its handlers before
// this returns.
bool WindowHarness::answerUnsavedPrompt(int button) {
  QMessageBox* prompt = delegate->unsavedPrompt();
  if (prompt == nullptr) return false;
  QAbstractButton* answer = prompt->button(static_cast<QMessageBox::StandardButton>(button));
  if (answer == nullptr) return false;
  answer->click();
  return true;
}

void WindowHarness::render(uint32_t n) {
  unit->render(n);
  // Served here on the test's own thread, so the requests have taken effect when render returns.
  delegate->drainPlaybackRequests();
}

std::vector<float> sine(size_t count, float peak, double cyclesPerSample) {
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i) {
    // With the default 0.01 cycles per sample, sample 0 is 0 and sample 25 is the first positive
    // peak.
    out[i] = peak * static_cast<float>(std::sin(6.283185307179586 * cyclesPerSample * double(i)));
  }
  return out;
}

void typePathAndEnter(QFileDialog* dialog, const QString& path) {
  QVERIFY(dialog != nullptr);
  // This is the object name in Qt's own file dialog; a native dialog has no such child.
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(name != nullptr);
  // The dialog keeps its list selection in step with the typed name only
  // while the name field has the keyboard focus, as it has for a user.
  dialog->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(dialog));
  name->setFocus();
  QTRY_VERIFY(name->hasFocus());
  name->clear();
  QTest::keyClicks(name, path);
  QTest::keyClick(name, Qt::Key_Return);
}

float peakOf(const std::vector<float>& samples) {
  float peak = 0.0f;
  // Peak stands first in std::max, so a NaN sample is passed over. For -0.8 and 0.5 the result is
  // 0.8.
  for (float x : samples) peak = std::max(peak, std::fabs(x));
  return peak;
}

}  // namespace qelp::test
