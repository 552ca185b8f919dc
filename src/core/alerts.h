// SPDX-License-Identifier: MIT
#pragma once
// Alerts the core and file layers raise without knowing who shows them: the
// window shows a modal message box, qelp-batch prints title and message on
// standard error. An alert may carry an informative text besides its message:
// the details (why a file was refused), shown below the message. The
// presenter returns when the user has dismissed it.

#include <string_view>

namespace qelp {

enum class AlertStyle { Critical, Warning };

class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  // `informative` is empty when the alert has no details.
  virtual void showAlert(AlertStyle style, std::string_view title, std::string_view message,
                         std::string_view informative = {}) = 0;
};

// Installs the presenter (not owned); nullptr restores the default, which
// writes "title message" lines to standard error, the informative text on
// the line after.
void setAlertPresenter(AlertPresenter* presenter);
AlertPresenter& alertPresenter();

inline constexpr std::string_view kErrorTitle = "QELP: Error:";

// The critical alert titled "QELP: Error:" with one "OK" button; the texts
// are shown literally. Returns when dismissed; the process goes on.
void PostError(std::string_view text, std::string_view informative = {});

}  // namespace qelp
