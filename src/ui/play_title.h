// SPDX-License-Identifier: MIT
#pragma once
// Button titles with attributes. A push button here has one title; the
// alternate title the play button shows while playing is the dynamic property
// "alternateTitle" set in the interface file. A title's colour is the
// button's text colour in its palette, its font the button's own font.

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QPushButton;

namespace qelp {

struct ButtonTitle {
  QString text;
  std::optional<QFont> font;    // none: the button's own font
  std::optional<QColor> color;  // none: the button's own text colour
};

QColor playingColor();  // (0.8, 0.2, 0.4)
QColor stoppedColor();  // (0.1, 0.9, 0.7)

ButtonTitle titleOf(const QPushButton* button);
ButtonTitle alternateTitleOf(const QPushButton* button);
ButtonTitle withColor(ButtonTitle title, const QColor& color);
ButtonTitle plainTitle(const QString& text);
// "Stop" in Lucida Grande 12 points, in the playing colour.
ButtonTitle playingTitle();

void applyTitle(QPushButton* button, const ButtonTitle& title);

}  // namespace qelp
