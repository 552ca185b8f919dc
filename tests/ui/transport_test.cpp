// SPDX-License-Identifier: MIT
// Start-up, the play, mode and test buttons, the titles and the meter view.

#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "core/system_version.h"
#include "ui/level_opengl_view.h"
#include "ui/meter_geometry.h"
#include "ui/play_title.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

// Frames per render call. The sounds loaded for playback are 20 or 40 times this long (5120 or
// 10240 samples), so the few calls a test makes never reach their end.
constexpr uint32_t N = 256;

QColor titleColor(const QPushButton* b) {
  return b->palette().color(QPalette::ButtonText);
}

// A fresh button carries the application's default text colour, so the check for a restored title
// depends on no fixed theme colour.
QColor plainColor() {
  QPushButton plain;
  return plain.palette().color(QPalette::ButtonText);
}

// Allows a difference of less than 0.01 per channel, about two and a half steps of an 8-bit
// colour, to absorb rounding. Alpha is not compared.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01 &&
         std::abs(a.blueF() - b.blueF()) < 0.01;
}

}  // namespace

// Each slot builds its own WindowHarness, so no window, sound or player state passes from one test
// to the next. Sound advances only when a test calls h.render, which also serves the requests that
// call made; titles and levels can therefore be checked right after it. The playState values
// checked here are 0 before a start or after a failed one, 1 once playing, and 3 from a stop click
// until the fade-out call.
class TransportTest : public QObject {
  Q_OBJECT

 private slots:
  void startUpClearsTheState() {
    WindowHarness h;
    QCOMPARE(h.app.fBuffersize(), int64_t{0});
    QVERIFY(h.app.current().fBuffer == nullptr);
    QCOMPARE(h.app.value.load(), 0.0f);
    QCOMPARE(h.playback->mfplayer().playState.load(), 0);
    QCOMPARE(h.app.versionMinor, readVersionMinor());
    QVERIFY(h.app.omni.load());
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{0});
    QVERIFY(h.delegate->string.empty());
    QCOMPARE(h.app.R, 48000.0);
    QVERIFY(h.delegate->window->windowTitle().startsWith("qelp"));
    // Qt keeps the opacity in 8 bits: 0.99 comes back as 252/255, about 0.988, so an exact
    // comparison would fail.
    QVERIFY(std::abs(h.delegate->window->windowOpacity() - 0.99) < 0.005);
    const QColor bg = h.delegate->window->palette().color(QPalette::Window);
    QVERIFY(std::abs(bg.redF() - 0.19) < 0.003 && std::abs(bg.greenF() - 0.18) < 0.003 &&
            std::abs(bg.blueF() - 0.23) < 0.003);
  }

  void playWithNoSoundOnlyRedrawsTheMeter() {
    WindowHarness h;
    QPushButton* play = h.delegate->playButton;
    const quint64 frames = h.delegate->levelView->framesDrawn();
    // A level other than zero is stored first, so the zero checked below proves that the click
    // reset it.
    h.app.value.store(0.7f);
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(play->text(), QString("Play"));
    QCOMPARE(h.unit->starts(), 0);
    QCOMPARE(h.playback->mfplayer().playState.load(), 0);
    QCOMPARE(h.app.value.load(), 0.0f);
    // The repaint happens in the event loop, after the click has returned, so the frame count is
    // polled instead of read once.
    QTRY_VERIFY(h.delegate->levelView->framesDrawn() > frames);
  }

  void playThenStopFollowsThePlayer() {
    WindowHarness h;
    h.load(sine(20 * N));
    QPushButton* play = h.delegate->playButton;

    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(h.unit->starts(), 1);
    QCOMPARE(play->text(), play->property("alternateTitle").toString());
    QVERIFY(near(titleColor(play), playingColor()));
    h.render(N);
    h.render(N);
    QVERIFY(h.app.value.load() != 0.0f);

    // Stopping takes two steps. The click sets state 3, recolours the title and resets the meter
    // at once; the plain title returns only after the next render call has done the fade-out and
    // its request has been served.
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(h.playback->mfplayer().playState.load(), 3);
    QCOMPARE(play->text(), QString("Stop"));  // the current title, recoloured
    QVERIFY(near(titleColor(play), stoppedColor()));
    QCOMPARE(h.app.value.load(), 0.0f);
    QCOMPARE(h.delegate->levelView->prev_v(), -0.98f);

    h.render(N);  // the fade-out call
    QCOMPARE(play->text(), QString("Play"));
    QVERIFY(near(titleColor(play), plainColor()));
    // Qt sets this attribute while a widget has a font of its own. Cleared, it shows that the
    // button inherits its font again instead of holding a lookalike copy.
    QVERIFY(!play->testAttribute(Qt::WA_SetFont));
  }

  void playingColourCoversALongerAlternateTitle() {
    WindowHarness h;
    h.load(sine(20 * N));
    QPushButton* play = h.delegate->playButton;
    // Set before the click, because the start takes its title from this property.
    play->setProperty("alternateTitle", QString("Stop the sound"));
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(play->text(), QString("Stop the sound"));
    QVERIFY(near(titleColor(play), playingColor()));
  }

  void playDuringTheIdleCallsStartsAgain() {
    WindowHarness h;
    h.load(sine(20 * N));
    QPushButton* play = h.delegate->playButton;
    QTest::mouseClick(play, Qt::LeftButton);
    h.render(N);
    QTest::mouseClick(play, Qt::LeftButton);
    h.render(N);  // fade-out
    h.render(N);  // first idle call: the unit still runs
    QVERIFY(h.unit->isRunning());
    // The unit has not stopped yet, so this click must restart from frame 0 on a running unit
    // instead of being taken for another stop.
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(h.playback->mfplayer().playState.load(), 1);
    QCOMPARE(h.playback->mfplayer().framePosition.load(), 0.0);
    QVERIFY(near(titleColor(play), playingColor()));
  }

  void spaceIsThePlayButtonWhereverTheFocusIs() {
    WindowHarness h;
    h.load(sine(20 * N));
    h.delegate->window->activateWindow();
    // A widget gets the keyboard focus only in an active window, so setFocus below relies on this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(h.delegate->window));
    h.delegate->modeButton->setFocus();
    // Space normally presses the focused button. Here it must start playback and leave the mode
    // button unchecked.
    QTest::keyClick(h.delegate->modeButton, Qt::Key_Space);
    QCOMPARE(h.playback->mfplayer().playState.load(), 1);
    QVERIFY(!h.delegate->modeButton->isChecked());
    QVERIFY(near(titleColor(h.delegate->playButton), playingColor()));
  }

  void modeButtonSwitchesTheMeterMode() {
    WindowHarness h;
    QPushButton* mode = h.delegate->modeButton;
    QTest::mouseClick(mode, Qt::LeftButton);
    QCOMPARE(mode->text(), QString("RMS"));
    QVERIFY(h.playback->mfplayer().rmsMode.load());
    QTest::mouseClick(mode, Qt::LeftButton);
    QCOMPARE(mode->text(), QString("Peak"));
    QVERIFY(!h.playback->mfplayer().rmsMode.load());
  }

  void modeSwitchWhilePlayingTakesEffectOnTheNextCall() {
    WindowHarness h;
    // A constant signal gives exact levels that tell the modes apart: the peak is 0.5, and the
    // RMS, also 0.5, is scaled by 1.414 to 0.707.
    h.load(std::vector<float>(40 * N, 0.5f));
    QTest::mouseClick(h.delegate->playButton, Qt::LeftButton);
    h.render(N);  // fade-in
    h.render(N);
    QCOMPARE(h.app.value.load(), 0.5f);
    QTest::mouseClick(h.delegate->modeButton, Qt::LeftButton);
    h.render(N);
    QCOMPARE(h.app.value.load(), static_cast<float>(1.414 * 0.5));
    QTest::mouseClick(h.delegate->modeButton, Qt::LeftButton);
    h.render(N);
    QCOMPARE(h.app.value.load(), 0.5f);
  }

  void setPlayTitleNeedsASound() {
    WindowHarness h;
    QPushButton* play = h.delegate->playButton;
    h.delegate->setPlayTitle();
    QCOMPARE(play->text(), QString("Play"));
    // With a sound loaded the title changes although nothing plays: the method looks for a sound,
    // not at the player state.
    h.load(sine(100));
    h.delegate->setPlayTitle();
    QCOMPARE(play->text(), QString("Stop"));
    QCOMPARE(play->font().family(), QString("Lucida Grande"));
    QCOMPARE(play->font().pointSize(), 12);
    QVERIFY(near(titleColor(play), playingColor()));
    h.delegate->resetPlayTitle();
    QCOMPARE(play->text(), QString("Play"));
    QVERIFY(!play->testAttribute(Qt::WA_SetFont));
  }

  void noteOnPressesPlayAndSetsThePlayingTitle() {
    WindowHarness h;
    h.load(sine(20 * N));
    h.delegate->midiNoteOn();
    QCOMPARE(h.playback->mfplayer().playState.load(), 1);
    QCOMPARE(h.delegate->playButton->text(), QString("Stop"));
    QCOMPARE(h.delegate->playButton->font().family(), QString("Lucida Grande"));
    // A second note acts like a second press of Play, so it stops the sound: state 1 becomes 3.
    h.delegate->midiNoteOn();
    QCOMPARE(h.playback->mfplayer().playState.load(), 3);
  }

  void testButtonShowsARandomLevel() {
    WindowHarness h;
    std::srand(7);
    // Repeats the button's calculation with the same seed. A draw of 0.25 gives sin(pi/2) = 1 and
    // 0.75 gives -1, so levels can be negative. The mix of float and double steps matters for the
    // last digits.
    const float r = static_cast<float>(std::rand()) / 2147483648.0f;
    const float expected = std::sin(static_cast<float>(6.283185307179586 * double(r)));
    // Seeding again makes the click draw the same first number; another rand() call in between
    // would break the match.
    std::srand(7);
    QTest::mouseClick(h.delegate->testButton, Qt::LeftButton);
    QCOMPARE(h.app.value.load(), expected);
  }

  void testButtonWithAltClearsTheMeter() {
    WindowHarness h;
    // Replaces the keyboard query, so Alt counts as held without a real key press.
    h.delegate->modifierQuery = [] { return Qt::KeyboardModifiers(Qt::AltModifier); };
    h.app.value.store(0.9f);
    h.delegate->levelView->setPrev_v(0.5f);
    h.delegate->testButtonPressed(h.delegate->testButton);
    QCOMPARE(h.app.value.load(), 0.0f);
    QCOMPARE(h.delegate->levelView->prev_v(), -0.98f);
    QCOMPARE(h.delegate->levelView->prev_cv(), 0.0f);
  }

  void testButtonWhilePlayingDoesNothing() {
    WindowHarness h;
    h.load(sine(20 * N));
    QTest::mouseClick(h.delegate->playButton, Qt::LeftButton);
    h.app.value.store(0.25f);
    h.delegate->testButtonPressed(h.delegate->testButton);
    QCOMPARE(h.app.value.load(), 0.25f);
  }

  void meterDrawsTheBarInItsColours() {
    WindowHarness h;
    levelOpenGLView* view = h.delegate->levelView;
    // The expected value below is computed from the reset state, so the view must start there too.
    view->resetPrevious();
    h.app.value.store(1.0f);
    // Each grab draws one frame and moves the meter's previous state on, so the number and order
    // of the grabs in this test matter.
    const QImage frame = view->grabFramebuffer();
    QCOMPARE(view->prev_v(), meterFrame(1.0f, resetMeterPrevious()).next.prev_v);
    const int x = frame.width() / 2;
    auto at = [&](double y) {
      // Maps y from 1 (top) to -1 (bottom) onto image rows counted from the top: 0.95 in a 400-row
      // frame is row 10. The clamp keeps y = -1 inside the image.
      const int row = static_cast<int>((1.0 - y) / 2.0 * frame.height());
      return QColor(frame.pixel(x, std::clamp(row, 0, frame.height() - 1)));
    };
    // Near the top of the hot part: close to hot(1) = (1, 0, 0.3).
    const QColor top = at(0.95);
    QVERIFY2(top.red() > 200 && top.green() < 60, qPrintable(top.name()));
    // Just above the bottom: close to the base colour (0, 0.3, 0.3).
    const QColor bottom = at(-0.95);
    // 0.3 of 255 is about 77; the margin of 25 leaves room for the gradient just above the bottom.
    QVERIFY2(bottom.red() < 30 && std::abs(bottom.green() - 77) < 25, qPrintable(bottom.name()));
    // Outside the bar: only the clear colour.
    const QColor outside = QColor(frame.pixel(frame.width() / 10, frame.height() / 2));
    QVERIFY2(outside.red() < 10 && outside.green() < 10 && outside.blue() < 10,
             qPrintable(outside.name()));

    // The next frame at 0.5 falls: the trail covers the old hot part.
    h.app.value.store(0.5f);
    const QImage fall = view->grabFramebuffer();
    const QColor trail = QColor(fall.pixel(x, static_cast<int>((1.0 - 0.9) / 2.0 * fall.height())));
    QVERIFY2(trail.red() > 100, qPrintable(trail.name()));
    // The level is still 0.5, so nothing falls in this frame and the trail must be gone from the
    // same spot.
    const QImage still = view->grabFramebuffer();
    const QColor gone =
        QColor(still.pixel(x, static_cast<int>((1.0 - 0.9) / 2.0 * still.height())));
    QVERIFY2(gone.red() < 10 && gone.green() < 10, qPrintable(gone.name()));
  }

  void renderThreadRequestsReachTheMeter() {
    WindowHarness h;
    h.load(sine(20 * N, 0.8f));
    QTest::mouseClick(h.delegate->playButton, Qt::LeftButton);
    const quint64 frames = h.delegate->levelView->framesDrawn();
    h.render(N);
    h.render(N);
    QTRY_VERIFY(h.delegate->levelView->framesDrawn() > frames);
    // At 0.01 cycles per sample a period is 100 samples, so each 256-frame call holds a full swing
    // to 0.8 in both directions. The magnitude is checked because a level can be negative.
    QVERIFY(std::abs(h.app.value.load()) > 0.5f);
  }

  void failedPlayStartIsReportedAndTheWindowGoesOn() {
    WindowHarness h;
    h.load(sine(20 * N));
    // Only the next start fails, so the second click below shows that a failure leaves the button
    // usable.
    h.unit->failNextStart(-50);
    QPushButton* play = h.delegate->playButton;
    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(!h.alerts.alerts.empty());
    QVERIFY(h.alerts.alerts.back().style == AlertStyle::Critical);
    QVERIFY(h.alerts.alerts.back().message.find("-50") != std::string::npos);
    QCOMPARE(play->text(), QString("Play"));
    QCOMPARE(h.playback->mfplayer().playState.load(), 0);
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(h.playback->mfplayer().playState.load(), 1);
  }

  void closingTheWindowStopsTheSound() {
    WindowHarness h;
    h.load(sine(20 * N));
    QTest::mouseClick(h.delegate->playButton, Qt::LeftButton);
    h.render(N);
    // Without this check the last one would also pass for a unit that had never started.
    QVERIFY(h.unit->isRunning());
    h.delegate->window->close();
    QVERIFY(!h.unit->isRunning());
  }
};

QTEST_MAIN(TransportTest)
#include "transport_test.moc"
