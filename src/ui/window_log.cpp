// SPDX-License-Identifier: MIT
#include "ui/window_log.h"

namespace qelp {

// Debug is off unless the logging rules turn it on.
Q_LOGGING_CATEGORY(qelpLogCategory, "qelp", QtInfoMsg)

LogLevel windowLogLevel(bool verbose) {
  return verbose || qelpLogCategory().isDebugEnabled() ? LogLevel::kDebug : LogLevel::kInfo;
}

}  // namespace qelp
