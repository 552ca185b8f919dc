// SPDX-License-Identifier: MIT
#include "core/alerts.h"

#include <cstdio>

namespace qelp {
namespace {

// Routes alerts to one presenter: the installed one, or a standard error writer when none is set.
// PostError looks the presenter up at each call, so a change applies from the next alert.
class StderrPresenter final : public AlertPresenter {
 public:
  void showAlert(AlertStyle, std::string_view title, std::string_view message,
                 std::string_view informative) override {
    // A string_view need not end in a zero, so each length is passed as the precision.
    std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(message.size()), message.data());
    if (!informative.empty()) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(informative.size()), informative.data());
    }
    std::fflush(stderr);
  }
};

StderrPresenter& defaultPresenter() {
  static StderrPresenter p;
  return p;
}
// Not owned: a presenter must outlive its installation.
AlertPresenter* installed = nullptr;

}  // namespace

void setAlertPresenter(AlertPresenter* presenter) { installed = presenter; }

AlertPresenter& alertPresenter() {
  return installed != nullptr ? *installed : defaultPresenter();
}

void PostError(std::string_view text, std::string_view informative) {
  alertPresenter().showAlert(AlertStyle::Critical, kErrorTitle, text, informative);
}

}  // namespace qelp
