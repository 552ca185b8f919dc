// SPDX-License-Identifier: MIT
#pragma once
// A window with its delegate, driven by hand: the output is a manual unit
// whose render calls the test makes, and alerts are recorded instead of
// shown, so no modal box ever waits for a click.

#include <QFileDialog>
#include <QString>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/alerts.h"
#include "core/app_state.h"
#include "playback/output_unit.h"
#include "playback/playback.h"
#include "ui/app_delegate.h"

namespace qelp::test {

struct RecordedAlert {
  AlertStyle style;
  std::string title;
  std::string message;
  std::string informative;
};

class RecordingAlerts final : public AlertPresenter {
 public:
  void showAlert(AlertStyle style, std::string_view title, std::string_view message,
                 std::string_view informative) override {
    alerts.push_back({style, std::string(title), std::string(message), std::string(informative)});
  }
  std::vector<RecordedAlert> alerts;
};

// Points the window's settings (recent files, dialog folders) and its state
// folder (XDG_STATE_HOME, where the recovery copy goes) at a temporary folder
// of this test process instead of the user's; returns it. Every harness
// calls it.
QString isolateSettings();

class WindowHarness {
 public:
  // versionMinor selects the sheets' style after start-up (above 8:
  // completion, else did-end); a negative value keeps the system's.
  explicit WindowHarness(int versionMinor = -1);
  ~WindowHarness();
  WindowHarness(const WindowHarness&) = delete;
  WindowHarness& operator=(const WindowHarness&) = delete;

  // Publishes the samples as a load named `name` does, through the window's
  // hook, so the waveform never holds a freed block.
  void load(std::span<const float> samples, const std::string& name = {});
  // Forgets the revert snapshot, the same way.
  void dropSnapshot();
  std::vector<float> buffer() const;
  std::vector<float> snapshot() const;

  // Runs the event loop until no job is in flight (the result of an
  // operation is published); false when one still runs after the timeout.
  bool waitForWork(int timeoutMs = 120000);

  // Answers the question about an unsaved change, when one stands, with the
  // button `button` (QMessageBox::StandardButton); false when none stands.
  bool answerUnsavedPrompt(int button);

  // One render call of n frames, then the requests it made are served.
  void render(uint32_t n);

  // A harness that goes is no quit: its recovery copy is removed unless the
  // test keeps it for the next harness to find.
  bool keepRecovery = false;

  AppState app;
  RecordingAlerts alerts;
  ManualOutputUnit* unit = nullptr;
  std::unique_ptr<Playback> playback;
  std::unique_ptr<AppDelegate> delegate;
};

// The largest magnitude among the samples (0 for none).
float peakOf(const std::vector<float>& samples);

// A sine of `count` samples at `peak`.
std::vector<float> sine(size_t count, float peak = 0.5f, double cyclesPerSample = 0.01);

// Fills the shown file dialog's name field the way a user does and confirms
// with Enter (a failed check ends the calling test).
void typePathAndEnter(QFileDialog* dialog, const QString& path);

}  // namespace qelp::test
