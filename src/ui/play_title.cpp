// SPDX-License-Identifier: MIT
#include "ui/play_title.h"

#include <QPalette>
#include <QPushButton>

namespace qelp {
namespace {

constexpr const char* kTitleColorProperty = "titleColor";
constexpr const char* kAlternateTitleProperty = "alternateTitle";

}  // namespace

QColor playingColor() {
  return QColor::fromRgbF(0.8f, 0.2f, 0.4f, 1.0f);
}
QColor stoppedColor() {
  return QColor::fromRgbF(0.1f, 0.9f, 0.7f, 1.0f);
}

// Reads back what applyTitle set, so a title can be kept and restored later. Font and colour stay
// empty when the button merely inherits them.
ButtonTitle titleOf(const QPushButton* button) {
  ButtonTitle title{button->text(), std::nullopt, std::nullopt};
  if (button->testAttribute(Qt::WA_SetFont)) title.font = button->font();
  // The colour comes from the property and not the palette, because the palette has a text colour
  // even when none was set.
  const QVariant color = button->property(kTitleColorProperty);
  if (color.isValid()) title.color = color.value<QColor>();
  return title;
}

// Without the property the text is empty, not an error.
ButtonTitle alternateTitleOf(const QPushButton* button) {
  return plainTitle(button->property(kAlternateTitleProperty).toString());
}

ButtonTitle withColor(ButtonTitle title, const QColor& color) {
  title.color = color;
  return title;
}

ButtonTitle plainTitle(const QString& text) {
  return {text, std::nullopt, std::nullopt};
}

ButtonTitle playingTitle() {
  return {QStringLiteral("Stop"), QFont(QStringLiteral("Lucida Grande"), 12), playingColor()};
}

void applyTitle(QPushButton* button, const ButtonTitle& title) {
  button->setText(title.text);
  // A default QFont or QPalette resolves nothing, so the button inherits again.
  button->setFont(title.font.value_or(QFont()));
  if (title.color) {
    // Starts from the button's present palette so that only the text colour changes.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, *title.color);
    button->setPalette(palette);
    button->setProperty(kTitleColorProperty, *title.color);
  } else {
    button->setPalette(QPalette());
    // An invalid QVariant removes the dynamic property, so titleOf then reports no colour.
    button->setProperty(kTitleColorProperty, QVariant());
  }
}

}  // namespace qelp
