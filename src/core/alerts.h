#pragma once
// Alerts the core and file layers raise without knowing who shows them: the
// window shows a modal message box, qelp-batch prints title and message on
// standard error. The presenter returns when the user has dismissed it.

#include <string_view>

namespace qelp {

enum class AlertStyle { Critical, Warning };

class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  virtual void showAlert(AlertStyle style, std::string_view title, std::string_view message) = 0;
};

// Installs the presenter (not owned); nullptr restores the default, which
// writes "title message" lines to standard error.
void setAlertPresenter(AlertPresenter* presenter);
AlertPresenter& alertPresenter();

inline constexpr std::string_view kErrorTitle = "QELP: Error:";

// The critical alert titled "QELP: Error:" with one "OK" button; the text is
// shown literally. Returns when dismissed; the process goes on.
void PostError(std::string_view text);

}  // namespace qelp
