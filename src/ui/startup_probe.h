// SPDX-License-Identifier: MIT
#pragma once
// Start-up timing for the benchmark. With QELP_STARTUP_PROBE set in the
// environment, the times from the start of main to each stage and to the
// main window's first exposure are printed on standard output as one line,
// "startup_ms <total> application <t> window <t> launched <t>", and the
// application quits. When the variable's value is the wall-clock time of the
// launch in nanoseconds since the epoch (date +%s%N), the line ends with
// "from_exec <t>", which includes loading the program and its libraries.
// Without the variable nothing is measured or printed.

#include <QElapsedTimer>

class QWidget;

namespace qelp {

class StartupProbe {
 public:
  StartupProbe();
  bool enabled() const { return enabled_; }
  void markApplication() { mark(application_); }
  void markWindow() { mark(window_); }
  void markLaunched() { mark(launched_); }
  // Prints the line and quits once `window` is first exposed.
  void watchFirstShow(QWidget* window);

 private:
  void mark(double& at) const;
  bool enabled_ = false;
  QElapsedTimer sinceStart_;
  double application_ = 0.0;
  double window_ = 0.0;
  double launched_ = 0.0;
  long long launchedAtNs_ = 0;  // wall clock at exec, 0 when not given
};

}  // namespace qelp
