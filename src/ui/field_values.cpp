#include "ui/field_values.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <limits>

#include "core/number_text.h"

namespace qelp {
namespace {

// Not strtod: Qt has applied the user's locale to the C library, and a
// German one would stop "0.998" at the '.'. The user's own separator is
// read as well as '.'.
template <typename T>
T parsedPrefix(const QLineEdit* field) {
  if (field == nullptr) return T{};
  const QByteArray text = field->text().toUtf8();
  const QByteArray separator = QLocale().decimalPoint().toUtf8();
  return readFieldNumber<T>(
      std::string_view(text.constData(), static_cast<size_t>(text.size())),
      std::string_view(separator.constData(), static_cast<size_t>(separator.size())));
}

}  // namespace

double doubleValue(const QLineEdit* field) {
  return parsedPrefix<double>(field);
}

float floatValue(const QLineEdit* field) {
  return parsedPrefix<float>(field);
}

int32_t intValue(const QLineEdit* field) {
  const double v = std::trunc(parsedPrefix<double>(field));
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(v);
}

void setFloatValue(QLineEdit* field, double value) {
  if (field != nullptr) field->setText(QString::number(value, 'g', 7));
}

float sliderFloatValue(const QAbstractSlider* slider) {
  if (slider == nullptr) return 0.0f;
  const int span = slider->maximum() - slider->minimum();
  if (span == 0) return 0.0f;
  return static_cast<float>(slider->value() - slider->minimum()) / static_cast<float>(span);
}

int selectedSegment(const QWidget* control) {
  if (control == nullptr) return -1;
  int best = -1;
  for (const QAbstractButton* b :
       control->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    const QVariant segment = b->property("segment");
    if (!segment.isValid() || !b->isChecked()) continue;
    const int index = segment.toInt();
    if (best < 0 || index < best) best = index;
  }
  return best;
}

bool isSegmentSelected(const QWidget* control, int segment) {
  if (control == nullptr) return false;
  for (const QAbstractButton* b :
       control->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    const QVariant s = b->property("segment");
    if (s.isValid() && s.toInt() == segment) return b->isChecked();
  }
  return false;
}

}  // namespace qelp
