// SPDX-License-Identifier: MIT
#pragma once
// How talkative the window is on standard error. In normal use only the
// info lines are printed; the debug chatter comes with --verbose or when the
// Qt logging category "qelp" has debug on
// (QT_LOGGING_RULES="qelp.debug=true"), the usual Qt way of asking for it.

#include <QLoggingCategory>

#include "core/log.h"

namespace qelp {

Q_DECLARE_LOGGING_CATEGORY(qelpLogCategory)

// The lowest level the window's log sink takes.
LogLevel windowLogLevel(bool verbose);

}  // namespace qelp
