// SPDX-License-Identifier: MIT
#pragma once
// Alerts as modal message boxes: the icon by style, the title, the text shown
// literally (never as rich text), the informative text below it when there is
// one, and one "OK" button. Returns when dismissed.

#include "core/alerts.h"

class QWidget;

namespace qelp {

// Title of the alerts that say why a command changed nothing.
inline constexpr std::string_view kWarningTitle = "QELP: Warning:";

class MessageBoxPresenter final : public AlertPresenter {
 public:
  explicit MessageBoxPresenter(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void showAlert(AlertStyle style, std::string_view title, std::string_view message,
                 std::string_view informative) override;

 private:
  QWidget* parent_;
};

}  // namespace qelp
