// SPDX-License-Identifier: MIT
// The sound in the window: the waveform and its snapshot where the sound is,
// the play line during playback, the status line and the title through loads,
// operations and reverts, and the question asked when quitting with a change.
// Files are opened and saved through the dialogs, as a user does.

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "ui/level_opengl_view.h"
#include "ui/waveform_view.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

constexpr int kCompletion = 9;
constexpr uint32_t N = 256;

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

// A tone over the first `toneShare` of `count` samples, silence after it.
std::vector<float> halfSilent(size_t count, double toneShare = 0.5) {
  std::vector<float> x(count, 0.0f);
  const auto tone = sine(static_cast<size_t>(static_cast<double>(count) * toneShare), 0.5f, 0.01);
  std::copy(tone.begin(), tone.end(), x.begin());
  return x;
}

void open(WindowHarness& h, const QString& path) {
  h.delegate->OpenDialog(nullptr);
  typePathAndEnter(h.delegate->currentFileDialog(), path);
  QVERIFY(h.delegate->currentFileDialog() == nullptr);
  // A sound with a change asks first; these tests let it go.
  h.answerUnsavedPrompt(QMessageBox::Discard);
  QVERIFY(h.waitForWork());  // read on the worker, published after
}

// Answers the quit prompt with Save and the save dialog with `path`; the
// file is written on the worker.
void saveFromQuitPrompt(WindowHarness& h, const QString& path) {
  h.delegate->window->close();
  QMessageBox* prompt = h.delegate->quitPrompt();
  QVERIFY(prompt != nullptr);
  prompt->button(QMessageBox::Save)->click();
  typePathAndEnter(h.delegate->currentFileDialog(), path);
  QVERIFY(h.delegate->currentFileDialog() == nullptr);
}

void type(QLineEdit* field, const QString& text) {
  QVERIFY(field != nullptr);
  field->selectAll();
  QTest::keyClicks(field, text);
}

void resample(WindowHarness& h, const QString& factor) {
  h.delegate->ResampleDialog(nullptr);
  type(h.delegate->resamplingTextField, factor);
  QTest::mouseClick(h.delegate->resamplingOkButton, Qt::LeftButton);
  QVERIFY(h.waitForWork());
}

void upperSideband(WindowHarness& h, const QString& carrier, const QString& index) {
  h.delegate->AMDialog(nullptr);
  for (QAbstractButton* b : h.delegate->amSegment->findChildren<QAbstractButton*>()) {
    if (b->property("segment").toInt() == 2) b->click();
  }
  type(h.delegate->amFreqTextField, carrier);
  type(h.delegate->amIndexTextField, index);
  QTest::mouseClick(h.delegate->amOkButton, Qt::LeftButton);
  QVERIFY(h.waitForWork());
}

QString status(const WindowHarness& h) {
  return h.delegate->soundStatusLabel->text();
}

// The overviews of both sounds have arrived (the drain timer hands them over).
void waitForOverviews(const WindowHarness& h) {
  const WaveformView* view = h.delegate->waveformView;
  QTRY_VERIFY(view->sound().samples.empty() || view->sound().overview != nullptr);
  QTRY_VERIFY(view->snapshot().samples.empty() || view->snapshot().overview != nullptr);
}

bool columnHas(const QImage& image, int x, QRgb color) {
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) == color) return true;
  }
  return false;
}

// The columns of [from, to) of the view's width, away from the edges where
// neighbouring columns join.
struct Share {
  double from;
  double to;
};
bool everyColumnHas(const QImage& image, Share share, QRgb color, bool wanted) {
  const int w = image.width();
  for (int x = static_cast<int>(share.from * w) + 3; x < static_cast<int>(share.to * w) - 3; ++x) {
    if (columnHas(image, x, color) != wanted) {
      qWarning("column %d of %d: colour %06x is %s", x, w, color & 0xffffff,
               wanted ? "missing" : "there");
      return false;
    }
  }
  return true;
}

QImage picture(const WindowHarness& h) {
  return h.delegate->waveformView->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class SoundWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void waveformAndSnapshotAreWhereTheSoundIs() {
    WindowHarness h(kCompletion);
    QVERIFY(h.delegate->waveformView->isVisible());
    QVERIFY(h.delegate->levelView->isVisible());
    const QString path = writeRaw(dir_, "half.raw", halfSilent(48000));
    open(h, path);
    waitForOverviews(h);
    QImage image = picture(h);
    QVERIFY(everyColumnHas(image, {0.0, 0.5}, kWaveformSoundColor, true));
    QVERIFY(everyColumnHas(image, {0.5, 1.0}, kWaveformSoundColor, false));
    QVERIFY(everyColumnHas(image, {0.0, 1.0}, kWaveformSnapshotColor, false));

    // Half as long: the tone is the first quarter of the view now, and the
    // snapshot, the sound as it was, shows behind it up to the middle.
    resample(h, "0.5");
    QVERIFY(std::abs(h.app.fBuffersize() - 24000) <= 1);
    waitForOverviews(h);
    image = picture(h);
    QVERIFY(everyColumnHas(image, {0.0, 0.25}, kWaveformSoundColor, true));
    QVERIFY(everyColumnHas(image, {0.25, 1.0}, kWaveformSoundColor, false));
    QVERIFY(everyColumnHas(image, {0.25, 0.5}, kWaveformSnapshotColor, true));
    QVERIFY(everyColumnHas(image, {0.5, 1.0}, kWaveformSnapshotColor, false));

    // Revert swaps them: the long tone in front, the short one hidden behind it.
    h.delegate->RevertMenu->trigger();
    image = picture(h);
    QVERIFY(everyColumnHas(image, {0.0, 0.5}, kWaveformSoundColor, true));
    QVERIFY(everyColumnHas(image, {0.5, 1.0}, kWaveformSoundColor, false));
    QVERIFY(everyColumnHas(image, {0.25, 1.0}, kWaveformSnapshotColor, false));
    // The pyramids moved with the sounds: nothing was built again.
    QVERIFY(h.delegate->waveformView->sound().overview != nullptr);
    QVERIFY(h.delegate->waveformView->snapshot().overview != nullptr);
  }

  void playLineMovesWhilePlaying() {
    WindowHarness h;
    h.load(sine(40 * N), "tone.raw");
    const WaveformView* view = h.delegate->waveformView;
    QCOMPARE(view->playPosition(), int64_t{-1});
    QTest::mouseClick(h.delegate->playButton, Qt::LeftButton);
    h.render(N);
    const int64_t first = view->playPosition();
    QCOMPARE(first, int64_t{N});
    for (int i = 0; i < 20; ++i) h.render(N);
    QCOMPARE(view->playPosition(), int64_t{21 * N});
    const std::optional<int> column = view->waveformGeometry().columnOfSample(21 * N);
    QVERIFY(column.has_value());
    QVERIFY(columnHas(picture(h), *column, kWaveformPositionColor));
    QVERIFY(!columnHas(picture(h), *view->waveformGeometry().columnOfSample(first),
                       kWaveformPositionColor));

    QTest::mouseClick(h.delegate->playButton, Qt::LeftButton);
    h.render(N);  // the fade-out
    h.render(N);
    QCOMPARE(view->playPosition(), int64_t{-1});
  }

  void statusLineFollowsLoadOperationAndRevert() {
    WindowHarness h(kCompletion);
    const QString path = writeRaw(dir_, "tone.raw", sine(48000, 0.5f));
    open(h, path);
    const QString loaded =
        "tone.raw · 48 000 samples, 0:01.000 · 48000 Hz · peak -6.0 dBFS · not normalized · "
        "as loaded";
    QTRY_COMPARE(status(h), loaded);

    upperSideband(h, "300", "1");
    QVERIFY(h.alerts.alerts.empty());
    const QString after = "after Upper sideband 300 Hz, index 1";
    QVERIFY2(status(h).endsWith(" · not normalized · " + after), qPrintable(status(h)));
    QVERIFY(status(h).startsWith("tone.raw · 48 000 samples, 0:01.000 · 48000 Hz · peak "));
    QTRY_VERIFY2(!status(h).contains("…"), qPrintable(status(h)));

    h.delegate->RevertMenu->trigger();
    // The snapshot's peak is known at once: it took the sound's pyramid.
    QCOMPARE(status(h),
             "tone.raw · 48 000 samples, 0:01.000 · 48000 Hz · peak -6.0 dBFS · not normalized · "
             "before Upper sideband 300 Hz, index 1");
    h.delegate->RevertMenu->trigger();
    QVERIFY2(status(h).endsWith(after), qPrintable(status(h)));

    // Normalize ticked: a sound that did not need it is scaled to 1/1.1.
    h.delegate->OpenDialog(nullptr);
    QFileDialog* dialog = h.delegate->currentFileDialog();
    auto* normalize = dialog->findChild<QAbstractButton*>("normalizeCheckBox");
    QVERIFY(normalize != nullptr);
    normalize->click();
    typePathAndEnter(dialog, path);
    QVERIFY(h.answerUnsavedPrompt(QMessageBox::Discard));
    QTRY_COMPARE(status(h),
                 "tone.raw · 48 000 samples, 0:01.000 · 48000 Hz · peak -0.8 dBFS · normalized · "
                 "as loaded");
  }

  void clippingShowsInTheStatusLineInTheWarningColour() {
    WindowHarness h(kCompletion);
    // 4.52 is +13.1 dBFS; the sine's three tallest samples lie beyond ±1.
    std::vector<float> loud = sine(4800, 0.5f);
    loud[100] = 4.52f;
    loud[200] = -1.5f;
    loud[300] = 1.0001f;
    h.load(loud, "loud.raw");
    QTRY_VERIFY2(status(h).contains(" · peak +13.1 dBFS, 3 samples clip · "), qPrintable(status(h)));
    const auto colour = [&h] {
      return h.delegate->soundStatusLabel->palette().color(QPalette::WindowText);
    };
    QCOMPARE(colour(), clipWarningColor());

    // A sound within full scale: the line is back to its own colour.
    open(h, writeRaw(dir_, "quiet.raw", sine(4800, 0.5f)));
    QTRY_VERIFY2(status(h).contains(" · peak -6.0 dBFS · "), qPrintable(status(h)));
    QVERIFY(!status(h).contains("clip"));
    QVERIFY(colour() != clipWarningColor());
  }

  void leftOverBytesReachTheStatusLine() {
    WindowHarness h(kCompletion);
    const QString path = writeRaw(dir_, "ragged.raw", sine(100));
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write("abc", 3);
    f.close();
    open(h, path);
    QCOMPARE(h.app.fBuffersize(), int64_t(100));
    QCOMPARE(h.delegate->window->statusBar()->currentMessage(),
             QString("ragged.raw: the last 3 bytes are not a whole 4-byte sample and were ignored"));
  }

  void revertAfterALoadPutsTheRightNameInTheTitle() {
    WindowHarness h(kCompletion);
    const std::vector<float> x = sine(4800, 0.5f);
    const QString pathX = writeRaw(dir_, "x.raw", x);
    const QString pathW = writeRaw(dir_, "w.raw", sine(2400, 0.25f));
    open(h, pathX);
    QVERIFY(h.delegate->window->windowTitle().contains("x.raw"));
    QVERIFY(!h.delegate->window->isWindowModified());
    resample(h, "2");
    QVERIFY(h.delegate->window->isWindowModified());
    open(h, pathW);
    QVERIFY(h.delegate->window->windowTitle().contains("w.raw"));
    QVERIFY(!h.delegate->window->isWindowModified());

    h.delegate->RevertMenu->trigger();
    QVERIFY(h.buffer() == x);
    QVERIFY2(h.delegate->window->windowTitle().contains("x.raw"),
             qPrintable(h.delegate->window->windowTitle()));
    QVERIFY(!h.delegate->window->windowTitle().contains("w.raw"));
    QVERIFY(h.delegate->window->isWindowModified());
    QVERIFY(status(h).startsWith("x.raw · 4 800 samples"));
    QVERIFY(status(h).endsWith("before Resample \u00d72"));

    h.delegate->RevertMenu->trigger();
    QVERIFY(h.delegate->window->windowTitle().contains("w.raw"));
    QVERIFY(status(h).endsWith("as loaded"));
  }

  void quittingAsksOnlyAfterAChange() {
    WindowHarness h(kCompletion);
    open(h, writeRaw(dir_, "quit.raw", sine(1000)));
    // Nothing changed since the load: the window closes without a word.
    QVERIFY(h.delegate->window->close());
    QVERIFY(h.delegate->quitPrompt() == nullptr);
    QVERIFY(!h.delegate->window->isVisible());
  }

  void quitPromptCancelAndDiscard() {
    WindowHarness h(kCompletion);
    open(h, writeRaw(dir_, "edit.raw", sine(1000)));
    resample(h, "2");
    h.delegate->QuitMenu->trigger();
    QMessageBox* prompt = h.delegate->quitPrompt();
    QVERIFY(prompt != nullptr);
    QTRY_VERIFY(prompt->isVisible());
    QVERIFY(prompt->text().contains("edit.raw"));
    QVERIFY(h.delegate->window->isVisible());
    // A second close while the question stands asks nothing more.
    QVERIFY(!h.delegate->window->close());
    QCOMPARE(h.delegate->window->findChildren<QMessageBox*>().size(), qsizetype{1});

    prompt->button(QMessageBox::Cancel)->click();
    QVERIFY(h.delegate->quitPrompt() == nullptr);
    QVERIFY(h.delegate->window->isVisible());

    h.delegate->window->close();
    prompt = h.delegate->quitPrompt();
    QVERIFY(prompt != nullptr);
    // One key answers Discard: its mnemonic, without Alt, as message boxes take it.
    QCOMPARE(prompt->button(QMessageBox::Discard)->text(), QString("&Discard"));
    QTRY_VERIFY(prompt->isVisible());
    QTest::keyClick(prompt, Qt::Key_D);
    QTRY_VERIFY(!h.delegate->window->isVisible());
  }

  void quitPromptSaveQuitsAfterTheSave() {
    WindowHarness h(kCompletion);
    open(h, writeRaw(dir_, "keep.raw", sine(1000)));
    resample(h, "2");
    const std::vector<float> edited = h.buffer();
    h.delegate->window->close();
    QMessageBox* prompt = h.delegate->quitPrompt();
    QVERIFY(prompt != nullptr);
    prompt->button(QMessageBox::Save)->click();

    // Cancelling the save dialog keeps the window and the change.
    QFileDialog* dialog = h.delegate->currentFileDialog();
    QVERIFY(dialog != nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(h.delegate->window->isVisible());
    QVERIFY(h.delegate->window->isWindowModified());

    const QString saved = dir_.filePath("kept.caf");
    saveFromQuitPrompt(h, saved);
    // The file is being written on the worker: the window waits for it.
    QVERIFY(h.delegate->working());
    QVERIFY(h.delegate->window->isVisible());
    QVERIFY(h.waitForWork());
    QVERIFY(h.alerts.alerts.empty());
    QVERIFY(QFileInfo::exists(saved));
    QVERIFY(!h.delegate->window->isVisible());
    QVERIFY(h.buffer() == edited);
    QVERIFY(h.delegate->window->windowTitle().contains("kept.caf"));
    QVERIFY(status(h).endsWith("as saved"));
  }

  void quitPromptSaveThatFailsKeepsTheWindow() {
    WindowHarness h(kCompletion);
    open(h, writeRaw(dir_, "fails.raw", sine(1000)));
    resample(h, "2");
    // A regular file stands where the folder should be: the file cannot be created.
    const QString notAFolder = writeRaw(dir_, "not-a-folder", sine(1));
    saveFromQuitPrompt(h, notAFolder + "/out.caf");
    QVERIFY(h.waitForWork());
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY(h.alerts.alerts[0].style == AlertStyle::Critical);
    QVERIFY(h.delegate->window->isVisible());
    QVERIFY(h.delegate->window->isWindowModified());
    QVERIFY(h.delegate->quitPrompt() == nullptr);

    // Asked again, a save that goes through quits.
    saveFromQuitPrompt(h, dir_.filePath("fails-then-saved.caf"));
    QVERIFY(h.waitForWork());
    QVERIFY(QFileInfo::exists(dir_.filePath("fails-then-saved.caf")));
    QVERIFY(!h.delegate->window->isVisible());
  }

  void saveClearsTheMark() {
    WindowHarness h(kCompletion);
    open(h, writeRaw(dir_, "mark.raw", sine(1000)));
    resample(h, "2");
    QVERIFY(h.delegate->window->isWindowModified());
    h.delegate->SaveAsAudioDialog(nullptr);
    typePathAndEnter(h.delegate->currentFileDialog(), dir_.filePath("mark.caf"));
    QVERIFY(h.waitForWork());
    QVERIFY(!h.delegate->window->isWindowModified());
    h.delegate->RevertMenu->trigger();
    QVERIFY(h.delegate->window->isWindowModified());
    QVERIFY(h.delegate->window->windowTitle().contains("mark.raw"));
  }

  void playTitleEndsOnPlayAfterResampleAndOpenWhilePlaying() {
    WindowHarness h(kCompletion);
    open(h, writeRaw(dir_, "first.raw", sine(40 * N)));
    QPushButton* play = h.delegate->playButton;
    QTest::mouseClick(play, Qt::LeftButton);
    h.render(N);
    h.render(N);
    QCOMPARE(play->text(), QString("Stop"));
    resample(h, "2");
    h.render(N);
    open(h, writeRaw(dir_, "second.raw", sine(10 * N)));
    // The sound runs out in a bounded number of calls.
    for (int i = 0; i < 200 && h.playback->mfplayer().playState.load() != 0; ++i) h.render(N);
    QCOMPARE(h.playback->mfplayer().playState.load(), 0);
    QCOMPARE(play->text(), QString("Play"));
    QCOMPARE(h.delegate->waveformView->playPosition(), int64_t{-1});
  }

  void zoomActionsWorkWhereverTheFocusIs() {
    WindowHarness h;
    h.load(sine(48000), "zoom.raw");
    const WaveformGeometry& g = h.delegate->waveformView->waveformGeometry();
    h.delegate->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.delegate->window));
    h.delegate->modeButton->setFocus();
    QTest::keyClick(h.delegate->modeButton, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(g.visibleLength(), int64_t{24000});
    QTest::keyClick(h.delegate->modeButton, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(g.visibleLength(), int64_t{12000});
    QTest::keyClick(h.delegate->modeButton, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(g.visibleLength(), int64_t{24000});
    QTest::keyClick(h.delegate->modeButton, Qt::Key_0, Qt::ControlModifier);
    QVERIFY(g.showsWholeSound());
    QVERIFY(!h.delegate->modeButton->isChecked());
  }
};

QTEST_MAIN(SoundWindowTest)
#include "sound_window_test.moc"
