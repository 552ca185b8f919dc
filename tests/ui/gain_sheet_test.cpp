// SPDX-License-Identifier: MIT
// The Gain sheet, driven as a user drives it: Sound > Gain…, a mode, a level,
// OK or Cancel; in both presentation styles. The level's boundaries come
// from the table the check's and qelp-batch's tests read too.

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "commands/command_check.h"
#include "commands/gain_levels.h"
#include "dsp/gain.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

// Operates the Gain sheet with simulated clicks and keys and checks the sound, the snapshot that
// revert uses, the alerts and the status texts. Most tests load a sound, open the sheet, choose a
// mode, type a level and press OK, then wait for the work to end before looking at results. Each
// test has its own harness, so no sound or snapshot carries over. Tests that depend on the
// presentation style run once per style through data tables.
constexpr int kCompletion = 9;
// Both constants go to WindowHarness as the minor version that selects the presentation style. The
// tables name their rows by v > 8, so 9 is "completion" and 8 is "did-end".
constexpr int kDidEnd = 8;

void type(QLineEdit* field, const QString& text) {
  QVERIFY(field != nullptr);
  // Selecting everything first makes the typed text replace the level already in the field instead
  // of adding to it.
  field->selectAll();
  if (text.isEmpty()) {
    // Typing an empty string sends no keys and would leave the old text in place, so the selection
    // is deleted instead.
    QTest::keyClick(field, Qt::Key_Delete);
  } else {
    QTest::keyClicks(field, text);
  }
  // Catches a field that refuses or alters some of the keys, before a wrong level reaches the
  // sheet.
  QCOMPARE(field->text(), text);
}

// Clicks the mode's segment, as the user does.
void chooseMode(AppDelegate& d, GainMode mode) {
  QVERIFY(d.gainModeSegment != nullptr);
  // The buttons carry their position in a "segment" property: 0 for gain, 1 for peak, 2 for
  // loudness.
  const int wanted = mode == GainMode::gain ? 0 : mode == GainMode::peak ? 1 : 2;
  for (QAbstractButton* b : d.gainModeSegment->findChildren<QAbstractButton*>()) {
    if (b->property("segment").toInt() == wanted) {
      // A segment that is already checked is left alone; the check after it holds in both cases.
      if (!b->isChecked()) QTest::mouseClick(b, Qt::LeftButton);
      QVERIFY(b->isChecked());
      return;
    }
  }
  QFAIL("no such segment");
}

void pressOk(WindowHarness& h) {
  QVERIFY(h.delegate->gainOkButton != nullptr);
  QTest::mouseClick(h.delegate->gainOkButton, Qt::LeftButton);
  // The gain runs as background work, so the buffer and alerts are final only after this wait.
  QVERIFY(h.waitForWork());
}

QString statusMessage(const WindowHarness& h) {
  return h.delegate->window->statusBar()->currentMessage();
}

QString soundStatus(const WindowHarness& h) {
  // The label may not exist yet; an empty string then makes the comparison fail instead of
  // crashing the test.
  return h.delegate->soundStatusLabel != nullptr ? h.delegate->soundStatusLabel->text()
                                                 : QString();
}

// Fills the sheet and presses OK; the sound is a second of a sine at 48 kHz.
void runGain(WindowHarness& h, GainMode mode, const QString& level) {
  h.delegate->GainMenu->trigger();
  QVERIFY(h.delegate->gainPanel != nullptr);
  QVERIFY(h.delegate->gainPanel->isVisible());
  // The mode must come before the level, because choosing a mode writes its usual level into the
  // field. Typing -6 and then choosing loudness would leave -23 there.
  chooseMode(*h.delegate, mode);
  type(h.delegate->gainTextField, level);
  pressOk(h);
}

}  // namespace

class GainSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void doesNothingWithoutASound() {
    WindowHarness h(kCompletion);
    // Calls the slot directly, so the slot itself must turn the request down when no sound is
    // loaded.
    h.delegate->GainDialog(nullptr);
    QVERIFY(h.delegate->gainPanel == nullptr);
  }

  void theMenuItemHasItsShortcut() {
    WindowHarness h(kCompletion);
    QVERIFY(h.delegate->GainMenu != nullptr);
    QCOMPARE(h.delegate->GainMenu->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    // No other item of the window answers to it.
    for (QAction* other : h.delegate->window->findChildren<QAction*>()) {
      // In Qt, two active actions with the same shortcut make it ambiguous, and then neither is
      // triggered.
      if (other != h.delegate->GainMenu) QVERIFY(other->shortcut() != QKeySequence("Ctrl+G"));
    }
  }

  // Each mode changes the sound as it says, the sheet is up while it runs,
  // the status line names it, and revert restores the sound (and redoes it).
  void eachModeRunsAndRevertRestores_data() {
    QTest::addColumn<int>("versionMinor");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("label");
    // Two styles times three modes make six rows. The mode travels as an int and is cast back in
    // the test.
    for (int v : {kCompletion, kDidEnd}) {
      const char* style = v > 8 ? "completion" : "did-end";
      QTest::addRow("%s gain", style) << v << int(GainMode::gain) << "-6" << "Gain -6 dB";
      QTest::addRow("%s normalize", style)
          << v << int(GainMode::peak) << "-0.1" << "Normalize to -0.1 dBFS";
      QTest::addRow("%s loudness", style)
          << v << int(GainMode::loudness) << "-23" << "Loudness -23 LUFS";
    }
  }
  void eachModeRunsAndRevertRestores() {
    QFETCH(int, versionMinor);
    QFETCH(int, mode);
    QFETCH(QString, level);
    QFETCH(QString, label);
    WindowHarness h(versionMinor);
    const std::vector<float> before = sine(48000, 0.5f);
    h.load(before);
    bool upWhileRunning = false;
    QStringList started;
    // Samples the sheet's visibility at the moment the operation starts; after runGain returns,
    // the sheet is already closed and it would be too late to tell.
    QObject::connect(h.delegate.get(), &AppDelegate::operationStarting, h.delegate.get(),
                     [&](const QString& name) {
                       started << name;
                       upWhileRunning = h.delegate->gainPanel->isVisible();
                     });
    runGain(h, static_cast<GainMode>(mode), level);

    QVERIFY(h.alerts.alerts.empty());
    // The list must hold exactly one name, so an operation started twice fails as well.
    QCOMPARE(started, QStringList{"gainBuffer"});
    QVERIFY(upWhileRunning);
    QVERIFY(!h.delegate->gainPanel->isVisible());
    const std::vector<float> after = h.buffer();
    QCOMPARE(after.size(), before.size());
    switch (static_cast<GainMode>(mode)) {
      case GainMode::gain: {
        // -6 dB is a factor of 10^(-0.3), about 0.5012, so a sample of 0.5 becomes about 0.2506.
        // The factor is rounded to float before multiplying.
        const float factor = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
        for (size_t i = 0; i < before.size(); i++) QCOMPARE(after[i], before[i] * factor);
        break;
      }
      case GainMode::peak:
        // -0.1 dBFS is a peak of 10^(-0.005), about 0.9886.
        QVERIFY(std::fabs(peakOf(after) - std::pow(10.0, -0.1 / 20.0)) < 1e-6);
        break;
      case GainMode::loudness: {
        const LoudnessReading reading = integratedLoudness(after, h.app.R);
        QCOMPARE(reading.status, DspStatus::ok);
        // Adding 23 gives the distance from the -23 LUFS target, so a reading of -22.995 passes
        // and -22.98 doesn't.
        QVERIFY2(std::fabs(reading.lufs + 23.0) < 0.01, qPrintable(QString::number(reading.lufs)));
        break;
      }
    }
    // The snapshot holds the sound from before the gain, which is what makes the revert below
    // possible.
    QVERIFY(h.snapshot() == before);
    QVERIFY2(soundStatus(h).endsWith("after " + label), qPrintable(soundStatus(h)));

    // Revert exchanges the buffer and the snapshot's sound: the first trigger brings back the
    // original, the second the result. The status text moves from "after" to "before" with the
    // first.
    h.delegate->RevertMenu->trigger();
    QVERIFY(h.buffer() == before);
    QVERIFY2(soundStatus(h).endsWith("before " + label), qPrintable(soundStatus(h)));
    h.delegate->RevertMenu->trigger();
    QVERIFY(h.buffer() == after);
  }

  // Every boundary of the table: taken as typed, held (written back into
  // the field and named in the status line), or refused with a warning and
  // the sound and snapshot as they were.
  void levelsAreTakenHeldOrRefused_data() {
    QTest::addColumn<int>("row");
    for (size_t row = 0; row < levelCases().size(); row++) {
      const LevelCase& c = levelCases()[row];
      // Only the row number is passed on; the test looks the case up again in the shared table.
      QTest::addRow("%s '%s'", modeName(c.mode), c.text) << int(row);
    }
  }
  void levelsAreTakenHeldOrRefused() {
    QFETCH(int, row);
    const LevelCase& c = levelCases()[static_cast<size_t>(row)];
    WindowHarness h(kCompletion);
    const std::vector<float> older = sine(10, 0.25f);
    // Plants a recognisable snapshot of 10 samples. A refused level must leave it in place, while
    // a level that runs must replace it with the 48000 samples loaded below.
    h.delegate->ustruct.make_revert(older.data(), static_cast<int64_t>(older.size()));
    const std::vector<float> before = sine(48000, 0.5f);
    h.load(before);
    runGain(h, c.mode, QString::fromUtf8(c.text));
    if (c.outcome == LevelOutcome::refused) {
      QCOMPARE(h.alerts.alerts.size(), size_t{1});
      QVERIFY(h.alerts.alerts[0].style == AlertStyle::Warning);
      QVERIFY(QString::fromStdString(h.alerts.alerts[0].message).startsWith("The level "));
      QVERIFY(h.buffer() == before);
      QVERIFY(h.snapshot() == older);
      // The refused text stays in the field as it was typed.
      QCOMPARE(h.delegate->gainTextField->text(), QString::fromUtf8(c.text));
      return;
    }
    // The message argument can be evaluated even when the check passes, so it must not index an
    // empty list.
    QVERIFY2(h.alerts.alerts.empty(), h.alerts.alerts.empty()
                                          ? ""
                                          : h.alerts.alerts[0].message.c_str());
    QVERIFY(h.snapshot() == before);
    if (c.outcome == LevelOutcome::held) {
      // Compared as a number, so the way the field formats the held level doesn't matter.
      QCOMPARE(h.delegate->gainTextField->text().toFloat(), c.used);
      QCOMPARE(statusMessage(h),
               QString::fromUtf8(c.heldAs) + " held to " + QString::number(c.used));
    } else {
      QCOMPARE(h.delegate->gainTextField->text(), QString::fromUtf8(c.text));
      // A level taken as typed leaves no message, so any text here would mean it was wrongly held.
      QCOMPARE(statusMessage(h), QString());
    }
  }

  // Choosing a mode shows its unit and its usual level.
  void aModeShowsItsUnitAndLevel() {
    WindowHarness h(kCompletion);
    h.load(sine(1000));
    AppDelegate& d = *h.delegate;
    d.GainDialog(nullptr);
    // The sheet opens in gain mode at 0 dB, which changes nothing if accepted.
    QCOMPARE(d.gainUnitLabel->text(), QString("dB"));
    QCOMPARE(d.gainTextField->text(), QString("0"));
    chooseMode(d, GainMode::loudness);
    QCOMPARE(d.gainUnitLabel->text(), QString("LUFS"));
    QCOMPARE(d.gainTextField->text(), QString("-23"));
    chooseMode(d, GainMode::peak);
    QCOMPARE(d.gainUnitLabel->text(), QString("dBFS"));
    QCOMPARE(d.gainTextField->text(), QString("-0.1"));
    QTest::mouseClick(d.gainCancelButton, Qt::LeftButton);
  }

  // A sound the computation refuses (silence has no peak) says why and
  // keeps the sound and the snapshot.
  void aSilentSoundIsRefused_data() {
    QTest::addColumn<int>("versionMinor");
    QTest::newRow("completion") << kCompletion;
    QTest::newRow("did-end") << kDidEnd;
  }
  void aSilentSoundIsRefused() {
    QFETCH(int, versionMinor);
    WindowHarness h(versionMinor);
    // All samples are zero, so the peak is zero and no factor can bring it to -1 dBFS.
    const std::vector<float> silence(48000, 0.0f);
    h.load(silence);
    runGain(h, GainMode::peak, "-1");
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QCOMPARE(QString::fromStdString(h.alerts.alerts[0].message),
             QString("The sound is silent: it has no level to scale to."));
    QVERIFY(h.buffer() == silence);
    // A size of zero means that no snapshot was taken; a refused computation must not create one.
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{0});
    QVERIFY(!h.delegate->gainPanel->isVisible());
  }

  void cancelAndEscapeChangeNothing_data() {
    QTest::addColumn<int>("versionMinor");
    QTest::addColumn<bool>("escape");
    for (int v : {kCompletion, kDidEnd}) {
      const char* style = v > 8 ? "completion" : "did-end";
      QTest::addRow("%s Cancel", style) << v << false;
      QTest::addRow("%s Escape", style) << v << true;
    }
  }
  void cancelAndEscapeChangeNothing() {
    QFETCH(int, versionMinor);
    QFETCH(bool, escape);
    WindowHarness h(versionMinor);
    const std::vector<float> before = sine(1000);
    h.load(before);
    h.delegate->GainDialog(nullptr);
    // A level of 12 dB would visibly change the sound if closing the sheet applied it by mistake.
    type(h.delegate->gainTextField, "12");
    if (escape) {
      // The key goes to the sheet itself, not to the text field that was just typed in.
      QTest::keyClick(h.delegate->gainPanel, Qt::Key_Escape);
    } else {
      QTest::mouseClick(h.delegate->gainCancelButton, Qt::LeftButton);
    }
    // Nothing should be running, but the wait lets a gain started by mistake finish, so the checks
    // below would see its effect.
    QVERIFY(h.waitForWork());
    QVERIFY(!h.delegate->gainPanel->isVisible());
    QVERIFY(h.buffer() == before);
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{0});
    QVERIFY(h.alerts.alerts.empty());
  }
};

QTEST_MAIN(GainSheetTest)
#include "gain_sheet_test.moc"
