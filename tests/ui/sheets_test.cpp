// SPDX-License-Identifier: MIT
// The four effect sheets, driven as a user drives them: open the sheet, fill
// its fields, press OK or Cancel; in both presentation styles.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <clocale>
#include <string>

#include "commands/command_check.h"
#include "ui_test_support.h"

using namespace qelp;
using namespace qelp::test;

namespace {

// The tests tell the two presentation styles apart by versionMinor > 8, so 9 and 8 are the values
// on either side of that limit: 9 gives the completion style, 8 the did-end style.
constexpr int kCompletion = 9;
constexpr int kDidEnd = 8;

// Replaces the field's text through key events, so any validator or length limit on the field
// applies as it would to a user. A failed QVERIFY or QCOMPARE here returns from this helper only;
// the test is marked failed but its body runs on.
void type(QLineEdit* field, const QString& text) {
  QVERIFY(field != nullptr);
  field->selectAll();
  // keyClicks sends nothing for an empty string, so the selected text has to be removed with
  // Delete.
  if (text.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Delete);
  } else {
    QTest::keyClicks(field, text);
  }
  // Proves that every key was taken. Without it, a field that dropped characters would let the
  // test go on with another entry than the one it names.
  QCOMPARE(field->text(), text);
}

void press(QPushButton* button) {
  QVERIFY(button != nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// OK, then the operation it started (if any) runs to its end: the sheets'
// operations compute on the background runner.
QString statusMessage(const WindowHarness& h) {
  return h.delegate->window->statusBar()->currentMessage();
}

// For presses that may start work. It must also succeed when the entry is refused and nothing
// starts, as the refusal tests use it too. Cancel goes through press() alone.
void pressOk(WindowHarness& h, QPushButton* button) {
  press(button);
  QVERIFY(h.waitForWork());
}

// Makes exactly the listed segments checked and the others unchecked, so an empty list clears the
// whole control. Buttons are matched by their "segment" property, not by label or position; a
// button without that property would read as segment 0.
void selectSegments(QWidget* control, std::initializer_list<int> selected) {
  QVERIFY(control != nullptr);
  for (QAbstractButton* b : control->findChildren<QAbstractButton*>()) {
    const bool on = std::find(selected.begin(), selected.end(), b->property("segment").toInt()) !=
                    selected.end();
    // An exclusive group refuses to lose its last checked button.
    const bool exclusive = b->autoExclusive();
    // With exclusivity off, checking this button does not uncheck its neighbours either; the loop
    // does that itself when it reaches them. The old setting goes back afterwards, so later clicks
    // behave as usual.
    b->setAutoExclusive(false);
    b->setChecked(on);
    b->setAutoExclusive(exclusive);
  }
}

// Which sheet is on screen when an operation starts.
struct OperationLog {
  // The two lists grow together: entry i of sheetVisible belongs to the operation at names[i].
  QStringList names;
  std::vector<bool> sheetVisible;
};

// Takes the address of the delegate's panel pointer, not the panel, because a sheet does not exist
// until it is first opened and the tests connect before that. The slot reads the pointer anew at
// each operation. The log is held by reference, so it must outlive the last operation the test
// starts.
void watchOperations(WindowHarness& h, QDialog* const* panel, OperationLog& log) {
  QObject::connect(h.delegate.get(), &AppDelegate::operationStarting, h.delegate.get(),
                   [panel, &log](const QString& name) {
                     log.names << name;
                     log.sheetVisible.push_back(*panel != nullptr && (*panel)->isVisible());
                   });
}

// The user's locale as the window meets it: Qt applies it to the C library at
// start-up, and QLocale's default is the user's.
class GermanLocale {
 public:
  // setlocale with a null locale only asks for the current name. The answer is copied into a
  // string because a later setlocale call may overwrite the C library's buffer. savedQt_ is built
  // from QLocale's default before the body runs, so it holds the default from before the change.
  GermanLocale() : savedC_(std::setlocale(LC_ALL, nullptr)) {
    // setlocale returns null and changes nothing when the locale is not installed; active_ then
    // stays false and Qt's default is left alone too, so the two never disagree.
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (active_) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  // Runs whether or not the switch worked; if it did not, this sets the values that are already in
  // force. Without it the German decimal comma would leak into the tests that follow in the same
  // process.
  ~GermanLocale() {
    std::setlocale(LC_ALL, savedC_.c_str());
    QLocale::setDefault(savedQt_);
  }
  // A copy would restore the locale a second time, at a moment of its own, so copying is ruled
  // out.
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string savedC_;
  QLocale savedQt_;
  bool active_ = false;
};

// Shared by the tests whose only variable is the style. The column name and type must match the
// QFETCH(int, versionMinor) in each of them.
void addVariantRows() {
  QTest::addColumn<int>("versionMinor");
  QTest::newRow("completion") << kCompletion;
  QTest::newRow("did-end") << kDidEnd;
}

}  // namespace

// Each private slot is one test, and Qt Test pairs it with the slot of the same name ending in
// _data, running it once per row. Tests build their own WindowHarness, so no sound, snapshot or
// alert carries over. Most follow one path: load a sound, open a sheet, fill it in, press a
// button, then compare the buffer (the current sound), the snapshot (what a revert brings back)
// and the recorded alerts. A ustruct.bufsize of 0 means that no snapshot was taken.
class SheetsTest : public QObject {
  Q_OBJECT

 private slots:
  // The panels are made on first opening, so a pointer that is still null shows that the sheet was
  // refused before anything was built.
  void openActionsDoNothingWithoutASound() {
    WindowHarness h(kCompletion);
    AppDelegate& d = *h.delegate;
    d.ResampleDialog(nullptr);
    d.AMDialog(nullptr);
    d.FMDialog(nullptr);
    d.HDDialog(nullptr);
    QVERIFY(d.resamplePanel == nullptr);
    QVERIFY(d.amPanel == nullptr);
    QVERIFY(d.fmPanel == nullptr);
    QVERIFY(d.hdPanel == nullptr);
  }

  void sheetsAreModalForTheMainWindow_data() { addVariantRows(); }
  void sheetsAreModalForTheMainWindow() {
    QFETCH(int, versionMinor);
    WindowHarness h(versionMinor);
    h.load(sine(1000));
    h.delegate->ResampleDialog(nullptr);
    QDialog* panel = h.delegate->resamplePanel;
    QVERIFY(panel != nullptr);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->parentWidget(), h.delegate->window);
    QCOMPARE(panel->windowModality(), versionMinor > 8 ? Qt::WindowModal : Qt::ApplicationModal);
  }

  void resampleRunsAfterTheSheetHasGone_data() { addVariantRows(); }
  void resampleRunsAfterTheSheetHasGone() {
    QFETCH(int, versionMinor);
    WindowHarness h(versionMinor);
    const std::vector<float> before = sine(1000);
    h.load(before);
    OperationLog ops;
    watchOperations(h, &h.delegate->resamplePanel, ops);
    h.delegate->ResampleDialog(nullptr);
    type(h.delegate->resamplingTextField, "2");
    pressOk(h, h.delegate->resamplingOkButton);

    // Checked before the at(0) below: a mismatch returns here, so at(0) is not reached with an
    // empty list, where it would throw.
    QCOMPARE(ops.names, QStringList{"resampleBuffer"});
    QCOMPARE(ops.sheetVisible.at(0), false);
    QVERIFY(!h.delegate->resamplePanel->isVisible());
    QCOMPARE(h.app.rvalue, 2.0f);
    QVERIFY(h.app.fBuffersize() != 1000);
    QVERIFY(h.snapshot() == before);
    // The did-end method consumes the flag; the completion style keeps it.
    QCOMPARE(h.app.doResampling, versionMinor > 8);
  }

  void refusedResampleKeepsBufferAndSnapshot_data() { addVariantRows(); }
  void refusedResampleKeepsBufferAndSnapshot() {
    QFETCH(int, versionMinor);
    WindowHarness h(versionMinor);
    const std::vector<float> older = sine(10, 0.25f);
    // A short, quieter snapshot is put in place first. An empty one could not show whether a
    // refusal had replaced an existing snapshot; these 10 samples can, as the loaded sound has
    // 1000.
    h.delegate->ustruct.make_revert(older.data(), static_cast<int64_t>(older.size()));
    const std::vector<float> before = sine(1000);
    h.load(before);
    h.delegate->ResampleDialog(nullptr);
    type(h.delegate->resamplingTextField, "0");
    pressOk(h, h.delegate->resamplingOkButton);

    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY(h.alerts.alerts[0].style == AlertStyle::Warning);
    QVERIFY(!h.alerts.alerts[0].message.empty());
    QVERIFY(h.buffer() == before);
    QVERIFY(h.snapshot() == older);
    QVERIFY(!h.delegate->resamplePanel->isVisible());
  }

  // AM, both sidebands and PM: a refused entry says why in the warning alert,
  // and the buffer and the snapshot stay as they were.
  void refusedModulationEntriesSayWhy_data() {
    QTest::addColumn<int>("versionMinor");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("reason");
    struct Case {
      const char* name;
      const char* carrier;
      const char* index;
      const char* reason;
    };
    // Ten entries, each run on four sheets in both styles, which makes 80 rows. Each spoils one
    // value and keeps the other valid, so just one reason can apply. "2abc" and "1x" begin with a
    // valid number and must still be refused; "1e39" is a proper number but lies above the largest
    // float, about 3.4e38.
    const Case cases[] = {
        {"carrier 0", "0", "1", kCarrierNotAboveZero},
        {"carrier -5", "-5", "1", kCarrierNotAboveZero},
        {"index -1", "440", "-1", kNegativeIndex},
        {"carrier abc", "abc", "1", "The carrier frequency is not a number: 'abc'"},
        {"carrier 2abc", "2abc", "1", "The carrier frequency is not a number: '2abc'"},
        {"index 1x", "440", "1x", "The index is not a number: '1x'"},
        {"carrier empty", "", "1", "The carrier frequency is empty."},
        {"carrier inf", "inf", "1", "The carrier frequency must be a finite number: 'inf'"},
        {"carrier nan", "nan", "1", "The carrier frequency must be a finite number: 'nan'"},
        {"carrier out of range", "1e39", "1", "The carrier frequency is out of range: '1e39'"},
    };
    for (int v : {kCompletion, kDidEnd}) {
      for (const char* sheet : {"am", "lsb", "usb", "pm"}) {
        for (const Case& c : cases) {
          // The row name joins style, sheet and case, so a failure names its exact combination.
          // The values must follow the order of the addColumn calls.
          QTest::addRow("%s %s %s", v > 8 ? "completion" : "did-end", sheet, c.name)
              << v << sheet << c.carrier << c.index << c.reason;
        }
      }
    }
  }
  void refusedModulationEntriesSayWhy() {
    QFETCH(int, versionMinor);
    QFETCH(QString, sheet);
    QFETCH(QString, carrier);
    QFETCH(QString, index);
    QFETCH(QString, reason);
    WindowHarness h(versionMinor);
    AppDelegate& d = *h.delegate;
    const std::vector<float> older = sine(10, 0.25f);
    d.ustruct.make_revert(older.data(), static_cast<int64_t>(older.size()));
    const std::vector<float> before = sine(1000);
    h.load(before);
    QDialog* panel = nullptr;
    // Phase modulation has the FM sheet to itself; the other three share the AM sheet and differ
    // only in the segment chosen. The panel pointer is read after the opening call because that
    // call creates the panel.
    if (sheet == "pm") {
      d.FMDialog(nullptr);
      panel = d.fmPanel;
      type(d.fmFreqTextField, carrier);
      type(d.fmIndexTextField, index);
      pressOk(h, d.fmOkButton);
    } else {
      d.AMDialog(nullptr);
      panel = d.amPanel;
      type(d.amFreqTextField, carrier);
      type(d.amIndexTextField, index);
      // The segments of the AM sheet are 0 for AM, 1 for the lower sideband and 2 for the upper.
      selectSegments(d.amSegment, {sheet == "am" ? 0 : sheet == "lsb" ? 1 : 2});
      pressOk(h, d.amOkButton);
    }
    QVERIFY(!panel->isVisible());
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QVERIFY(h.alerts.alerts[0].style == AlertStyle::Warning);
    QCOMPARE(QString::fromStdString(h.alerts.alerts[0].title), QString("QELP: Warning:"));
    QCOMPARE(QString::fromStdString(h.alerts.alerts[0].message), reason);
    QVERIFY(h.buffer() == before);
    QVERIFY(h.snapshot() == older);
  }

  // The factor reads the whole text too.
  void resampleRefusesATrailingWord() {
    WindowHarness h(kCompletion);
    const std::vector<float> before = sine(1000);
    h.load(before);
    h.delegate->ResampleDialog(nullptr);
    type(h.delegate->resamplingTextField, "2abc");
    pressOk(h, h.delegate->resamplingOkButton);
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QCOMPARE(QString::fromStdString(h.alerts.alerts[0].message),
             QString("The resampling factor is not a number: '2abc'"));
    QVERIFY(h.buffer() == before);
    // No earlier snapshot was made here, so 0 says that the refusal came before one was taken.
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{0});
  }

  // Both sidebands announce themselves as ssbmBuffer, so the operation name tells AM from single
  // sideband but not one sideband from the other.
  void amRunsTheSelectedOperation_data() {
    QTest::addColumn<int>("versionMinor");
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("operation");
    for (int v : {kCompletion, kDidEnd}) {
      const char* style = v > 8 ? "completion" : "did-end";
      QTest::addRow("%s AM", style) << v << 0 << "amBuffer";
      QTest::addRow("%s lower sideband", style) << v << 1 << "ssbmBuffer";
      QTest::addRow("%s upper sideband", style) << v << 2 << "ssbmBuffer";
    }
  }
  void amRunsTheSelectedOperation() {
    QFETCH(int, versionMinor);
    QFETCH(int, segment);
    QFETCH(QString, operation);
    WindowHarness h(versionMinor);
    const std::vector<float> before = sine(2000);
    h.load(before);
    OperationLog ops;
    watchOperations(h, &h.delegate->amPanel, ops);
    h.delegate->AMDialog(nullptr);
    type(h.delegate->amFreqTextField, "300");
    type(h.delegate->amIndexTextField, "0.5");
    selectSegments(h.delegate->amSegment, {segment});
    pressOk(h, h.delegate->amOkButton);

    QCOMPARE(ops.names, QStringList{operation});
    QCOMPARE(ops.sheetVisible.at(0), false);
    QCOMPARE(h.app.amcfvalue, 300.0f);
    QCOMPARE(h.app.amindexvalue, 0.5f);
    QVERIFY(h.snapshot() == before);
    QVERIFY(h.buffer() != before);
    QCOMPARE(h.app.doAM, versionMinor > 8);
  }

  void amWithNoSegmentTakesOnlyTheSnapshot_data() { addVariantRows(); }
  // With no segment checked, OK still takes the snapshot but changes no sample. The HD sheet
  // differs: with no harmonic selected it takes no snapshot either.
  void amWithNoSegmentTakesOnlyTheSnapshot() {
    QFETCH(int, versionMinor);
    WindowHarness h(versionMinor);
    const std::vector<float> before = sine(1000);
    h.load(before);
    h.delegate->AMDialog(nullptr);
    selectSegments(h.delegate->amSegment, {});
    pressOk(h, h.delegate->amOkButton);
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{1000});
    QVERIFY(h.snapshot() == before);
    QVERIFY(h.buffer() == before);
  }

  // The rate is held between 4 and 32: 2 becomes 4, 100 becomes 32, and 10 lies inside and stays
  // as typed.
  void fmHoldsTheEnvelopeRate_data() {
    QTest::addColumn<int>("versionMinor");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("shown");
    for (int v : {kCompletion, kDidEnd}) {
      const char* style = v > 8 ? "completion" : "did-end";
      QTest::addRow("%s 2", style) << v << "2"
                                   << "4";
      QTest::addRow("%s 100", style) << v << "100"
                                     << "32";
      QTest::addRow("%s 10", style) << v << "10"
                                    << "10";
    }
  }
  void fmHoldsTheEnvelopeRate() {
    QFETCH(int, versionMinor);
    QFETCH(QString, entered);
    QFETCH(QString, shown);
    WindowHarness h(versionMinor);
    // Longer than one envelope segment at 4 Hz, which PM needs.
    const std::vector<float> before = sine(30000);
    h.load(before);
    OperationLog ops;
    watchOperations(h, &h.delegate->fmPanel, ops);
    h.delegate->FMDialog(nullptr);
    type(h.delegate->fmFreqTextField, "500");
    type(h.delegate->fmIndexTextField, "1");
    type(h.delegate->fmLpfTextField, entered);
    pressOk(h, h.delegate->fmOkButton);

    QCOMPARE(h.delegate->fmLpfTextField->text(), shown);
    // A held entry says what it became, in the status line.
    QCOMPARE(statusMessage(h), entered == shown ? QString() : "envelope rate held to " + shown);
    QVERIFY(h.alerts.alerts.empty());
    QCOMPARE(ops.names, QStringList{"pmBuffer"});
    // Completion style: the sheet is still up while the operation runs.
    QCOMPARE(ops.sheetVisible.at(0), versionMinor > 8);
    QVERIFY(!h.delegate->fmPanel->isVisible());
    QVERIFY(h.snapshot() == before);
    QVERIFY(h.buffer() != before);
  }

  void fmInvalidEntriesStillHoldTheRate_data() { addVariantRows(); }
  // Holding the rate does not depend on the other fields: the carrier of 0 stops the operation,
  // yet the rate of 1 is still written back as 4.
  void fmInvalidEntriesStillHoldTheRate() {
    QFETCH(int, versionMinor);
    WindowHarness h(versionMinor);
    const std::vector<float> before = sine(1000);
    h.load(before);
    h.delegate->FMDialog(nullptr);
    type(h.delegate->fmFreqTextField, "0");
    type(h.delegate->fmLpfTextField, "1");
    pressOk(h, h.delegate->fmOkButton);
    QCOMPARE(h.delegate->fmLpfTextField->text(), QString("4"));
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{0});
    QVERIFY(h.buffer() == before);
    // Both are said: what the rate became, and why nothing ran.
    QCOMPARE(statusMessage(h), QString("envelope rate held to 4"));
    QCOMPARE(h.alerts.alerts.size(), size_t{1});
    QCOMPARE(QString::fromStdString(h.alerts.alerts[0].message), QString(kCarrierNotAboveZero));
  }

  void cancelNeverChangesTheSound_data() {
    QTest::addColumn<int>("versionMinor");
    QTest::addColumn<QString>("sheet");
    for (int v : {kCompletion, kDidEnd}) {
      for (const char* sheet : {"resample", "am", "fm", "hd"}) {
        QTest::addRow("%s %s", v > 8 ? "completion" : "did-end", sheet) << v << sheet;
      }
    }
  }
  void cancelNeverChangesTheSound() {
    QFETCH(int, versionMinor);
    QFETCH(QString, sheet);
    WindowHarness h(versionMinor);
    AppDelegate& d = *h.delegate;
    h.load(sine(1000));
    QDialog* panel = nullptr;
    if (sheet == "resample") {
      // A factor from an earlier run is still in the state when Cancel comes.
      d.ResampleDialog(nullptr);
      type(d.resamplingTextField, "2");
      pressOk(h, d.resamplingOkButton);
      // The run above took a snapshot of its own. It has to go, or the bufsize check at the end
      // could not tell it from one taken by Cancel.
      h.dropSnapshot();
    }
    // Read only now, because the earlier resampling has already changed the loaded sound.
    const std::vector<float> before = h.buffer();
    if (sheet == "resample") {
      d.ResampleDialog(nullptr);
      type(d.resamplingTextField, "3");
      press(d.resamplingCancelButton);
      panel = d.resamplePanel;
      // In the completion style the earlier OK left this flag set, so Cancel has to clear it;
      // otherwise the old factor of 2 could be applied to a cancelled sheet.
      QCOMPARE(h.app.doResampling, false);
    } else if (sheet == "am") {
      d.AMDialog(nullptr);
      press(d.amCancelButton);
      panel = d.amPanel;
    } else if (sheet == "fm") {
      d.FMDialog(nullptr);
      type(d.fmLpfTextField, "2");
      press(d.fmCancelButton);
      panel = d.fmPanel;
      // The did-end method reads and holds the rate even after Cancel.
      QCOMPARE(d.fmLpfTextField->text(), QString(versionMinor > 8 ? "2" : "4"));
    } else {
      d.HDDialog(nullptr);
      press(d.hdCancelButton);
      panel = d.hdPanel;
    }
    QVERIFY(panel != nullptr && !panel->isVisible());
    QCOMPARE(d.ustruct.bufsize, int64_t{0});
    QVERIFY(h.buffer() == before);
    QVERIFY(h.alerts.alerts.empty());
  }

  // The key goes to the panel itself, with a valid factor already typed, so a sheet that took
  // Escape for OK would change the buffer.
  void escapeIsCancel() {
    WindowHarness h(kDidEnd);
    const std::vector<float> before = sine(1000);
    h.load(before);
    h.delegate->ResampleDialog(nullptr);
    type(h.delegate->resamplingTextField, "2");
    QTest::keyClick(h.delegate->resamplePanel, Qt::Key_Escape);
    QVERIFY(!h.delegate->resamplePanel->isVisible());
    QVERIFY(h.buffer() == before);
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{0});
  }

  // The sheet is kept and shown again, not rebuilt: the pointer stays the same and the fields keep
  // their text. The rate comes back as 32, the held value, not as the 50 that was typed.
  void aSecondOpeningShowsTheLastValues() {
    WindowHarness h(kCompletion);
    h.load(sine(4000));
    AppDelegate& d = *h.delegate;
    d.FMDialog(nullptr);
    QDialog* first = d.fmPanel;
    type(d.fmFreqTextField, "123");
    type(d.fmIndexTextField, "0.25");
    type(d.fmLpfTextField, "50");
    pressOk(h, d.fmOkButton);
    d.FMDialog(nullptr);
    QCOMPARE(d.fmPanel, first);
    QVERIFY(d.fmPanel->isVisible());
    QCOMPARE(d.fmFreqTextField->text(), QString("123"));
    QCOMPARE(d.fmIndexTextField->text(), QString("0.25"));
    QCOMPARE(d.fmLpfTextField->text(), QString("32"));
    press(d.fmCancelButton);
  }

  // The rows step just outside each limit: attack 100 to 1000, slope 0.6 to 0.998, knee 0 to 1,
  // and compression no lower than 0.2. As a double, 0.2f is about 3e-9 away from 0.2, far inside
  // the test's tolerance of 1e-6.
  void hdHoldsEntriesAndWritesThemBack_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<double>("shown");
    QTest::newRow("attack 50") << "hdHpfAttackTextField"
                               << "50" << 100.0;
    QTest::newRow("attack 5000") << "hdHpfAttackTextField"
                                 << "5000" << 1000.0;
    QTest::newRow("slope 1") << "hdHpfSlopeTextField"
                             << "1" << 0.998;
    QTest::newRow("slope 0.5") << "hdHpfSlopeTextField"
                               << "0.5" << 0.6;
    QTest::newRow("compression 0.1") << "hdCompTextField"
                                     << "0.1" << double(0.2f);
    QTest::newRow("knee -1") << "hdKneeTextField"
                             << "-1" << 0.0;
    QTest::newRow("knee 2") << "hdKneeTextField"
                            << "2" << 1.0;
  }
  void hdHoldsEntriesAndWritesThemBack() {
    QFETCH(QString, field);
    QFETCH(QString, entered);
    QFETCH(double, shown);
    for (bool anyHarmonic : {true, false}) {
      WindowHarness h(kCompletion);
      const std::vector<float> before = sine(3000);
      h.load(before);
      h.delegate->HDDialog(nullptr);
      // The data rows name the field by its Qt object name, so renaming a field in the sheet means
      // changing the rows as well.
      auto* edit = h.delegate->hdPanel->findChild<QLineEdit*>(field);
      type(edit, entered);
      selectSegments(h.delegate->hdSegment,
                     anyHarmonic ? std::initializer_list<int>{0} : std::initializer_list<int>{});
      pressOk(h, h.delegate->hdOkButton);
      QVERIFY(std::abs(edit->text().toDouble() - shown) < 1e-6);
      // With no harmonic selected the entries are still held, but nothing runs.
      QCOMPARE(h.delegate->ustruct.bufsize, anyHarmonic ? int64_t{3000} : int64_t{0});
      if (!anyHarmonic) QVERIFY(h.buffer() == before);
    }
  }

  // '.' reads as a decimal point in every locale, and so does the user's own.
  void hdReadsTheSlopeInAGermanLocale_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");  // of the refusal; empty when the slope is taken
    QTest::newRow("0.998") << "0.998"
                           << "0.998" << QString();
    QTest::newRow("0,998") << "0,998"
                           << "0,998" << QString();
    // A held value is written back with '.', even when the user typed a comma in a German locale.
    // A value that is taken as it stands keeps the user's text, blanks included.
    QTest::newRow("0.9999 held") << "0.9999"
                                 << "0.998" << QString();
    QTest::newRow("0,9999 held") << "0,9999"
                                 << "0.998" << QString();
    QTest::newRow(" 0,7 blanks around") << " 0,7 "
                                        << " 0,7 " << QString();
    // The whole text is read: a word after the number is refused, and the
    // field keeps what the user typed.
    QTest::newRow(" 0,7 Hz") << " 0,7 Hz"
                             << " 0,7 Hz"
                             << "The slope is not a number: ' 0,7 Hz'";
  }
  void hdReadsTheSlopeInAGermanLocale() {
    QFETCH(QString, entered);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    // Declared before the harness so that the window is built under the German locale and is gone
    // before the old one returns.
    GermanLocale german;
    if (!german.active())
      QSKIP("the de_DE.UTF-8 locale is not installed (scripts/install-deps build)");
    WindowHarness h(kCompletion);
    h.load(sine(3000));
    h.delegate->HDDialog(nullptr);
    type(h.delegate->hdHpfSlopeTextField, entered);
    selectSegments(h.delegate->hdSegment, {0});
    pressOk(h, h.delegate->hdOkButton);
    QCOMPARE(h.delegate->hdHpfSlopeTextField->text(), shown);
    QCOMPARE(h.alerts.alerts.size(), size_t{reason.isEmpty() ? 0u : 1u});
    if (!reason.isEmpty()) {
      QCOMPARE(QString::fromStdString(h.alerts.alerts[0].message), reason);
      // The slope is refused before the snapshot is taken, so a revert has nothing to bring back.
      QCOMPARE(h.delegate->ustruct.bufsize, int64_t{0});
    }
  }

  void resampleReadsTheFactorInAGermanLocale_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<float>("factor");
    QTest::newRow("0.5") << "0.5" << 0.5f;
    QTest::newRow("0,5") << "0,5" << 0.5f;
    // A decimal comma together with an exponent: 1,25 times 10 is 12.5.
    QTest::newRow("1,25e1") << "1,25e1" << 12.5f;
    // In German '.' groups thousands, so this text could be read as one thousand; the factor must
    // be 1.
    QTest::newRow("1.000 is one") << "1.000" << 1.0f;
  }
  void resampleReadsTheFactorInAGermanLocale() {
    QFETCH(QString, entered);
    QFETCH(float, factor);
    GermanLocale german;
    if (!german.active())
      QSKIP("the de_DE.UTF-8 locale is not installed (scripts/install-deps build)");
    WindowHarness h(kCompletion);
    h.load(sine(1000));
    h.delegate->ResampleDialog(nullptr);
    type(h.delegate->resamplingTextField, entered);
    pressOk(h, h.delegate->resamplingOkButton);
    QCOMPARE(h.app.rvalue, factor);
  }

  void hdRunsWhileItsSheetIsUp_data() { addVariantRows(); }
  // The HD sheet stays up during its operation in both styles, unlike the FM sheet, which does so
  // only in the completion style, and the resample and AM sheets, which have gone by then.
  void hdRunsWhileItsSheetIsUp() {
    QFETCH(int, versionMinor);
    WindowHarness h(versionMinor);
    const std::vector<float> before = sine(3000, 0.9f);
    h.load(before);
    OperationLog ops;
    watchOperations(h, &h.delegate->hdPanel, ops);
    h.delegate->HDDialog(nullptr);
    selectSegments(h.delegate->hdSegment, {0, 1});
    selectSegments(h.delegate->hdHpSegment, {2});
    // The full mix makes sure that the effect shows in the buffer, which the last check needs.
    h.delegate->hdMixSlider->setValue(h.delegate->hdMixSlider->maximum());
    pressOk(h, h.delegate->hdOkButton);
    QCOMPARE(ops.names, QStringList{"hd"});
    QCOMPARE(ops.sheetVisible.at(0), true);
    QVERIFY(!h.delegate->hdPanel->isVisible());
    QVERIFY(h.snapshot() == before);
    QVERIFY(h.buffer() != before);
  }

  // At the lowest mix the operation counts as run, since the snapshot of 3000 samples is taken,
  // but no sample may change, even with the scale box checked.
  void hdWithNoMixLeavesTheSound() {
    WindowHarness h(kCompletion);
    const std::vector<float> before = sine(3000, 0.9f);
    h.load(before);
    h.delegate->HDDialog(nullptr);
    selectSegments(h.delegate->hdSegment, {0});
    h.delegate->hdMixSlider->setValue(h.delegate->hdMixSlider->minimum());
    h.delegate->hdScaleCheckBox->setChecked(true);
    pressOk(h, h.delegate->hdOkButton);
    QCOMPARE(h.delegate->ustruct.bufsize, int64_t{3000});
    QVERIFY(h.buffer() == before);
  }

  // A revert exchanges the sound and the snapshot instead of using the snapshot up, so the second
  // trigger brings the modulated sound back.
  void revertUndoesAndRedoes() {
    WindowHarness h(kCompletion);
    const std::vector<float> before = sine(2000);
    h.load(before);
    h.delegate->AMDialog(nullptr);
    type(h.delegate->amFreqTextField, "200");
    type(h.delegate->amIndexTextField, "1");
    selectSegments(h.delegate->amSegment, {0});
    pressOk(h, h.delegate->amOkButton);
    const std::vector<float> after = h.buffer();
    QVERIFY(after != before);
    h.delegate->RevertMenu->trigger();
    QVERIFY(h.buffer() == before);
    h.delegate->RevertMenu->trigger();
    QVERIFY(h.buffer() == after);
  }

  void revertWithoutASnapshotDoesNothing() {
    WindowHarness h(kCompletion);
    const std::vector<float> before = sine(100);
    h.load(before);
    // Calls the method directly, because triggering a menu action does nothing when the action is
    // disabled and the method's own handling of an absent snapshot would then go untested.
    h.delegate->revertAction(nullptr);
    QVERIFY(h.buffer() == before);
  }
};

// Supplies main() with the application object that widgets need. The generated moc file has to be
// included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(SheetsTest)
#include "sheets_test.moc"
