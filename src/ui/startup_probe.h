#pragma once
// Start-up timing for the benchmark. With QELP_STARTUP_PROBE set in the
// environment, the times from the start of main to each stage and to the
// main window's first exposure are printed on standard output as one line,
// "startup_ms <total> application <t> window <t> launched <t>", and the
// application quits. Without it nothing is measured or printed.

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
};

}  // namespace qelp
