#pragma once
// Start-up timing for the benchmark: with QELP_STARTUP_PROBE set in the
// environment, the time from process start to the main window's first
// exposure is printed as "startup_ms <value>" and the application quits.

#include <QElapsedTimer>

class QWidget;

namespace qelp {

void watchFirstShow(QWidget* window, const QElapsedTimer& sinceStart);

}  // namespace qelp
