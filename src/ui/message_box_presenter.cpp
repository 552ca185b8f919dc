// SPDX-License-Identifier: MIT
#include "ui/message_box_presenter.h"

#include <QMessageBox>
#include <QString>

namespace qelp {

void MessageBoxPresenter::showAlert(AlertStyle style, std::string_view title,
                                    std::string_view message, std::string_view informative) {
  // The box lives on the stack and exec() blocks until it is dismissed, so parent_ only has to
  // outlive this call.
  QMessageBox box(parent_);
  box.setIcon(style == AlertStyle::Critical ? QMessageBox::Critical : QMessageBox::Warning);
  // A string_view need not end in a zero byte, so the length goes with the pointer here and in the
  // two texts below.
  box.setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
  if (!informative.empty()) {
    box.setInformativeText(
        QString::fromUtf8(informative.data(), static_cast<qsizetype>(informative.size())));
  }
  box.setStandardButtons(QMessageBox::NoButton);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

}  // namespace qelp
