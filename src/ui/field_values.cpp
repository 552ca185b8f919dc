// SPDX-License-Identifier: MIT
#include "ui/field_values.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <limits>
#include <string>

#include "core/number_text.h"

namespace qelp {
namespace {

// Converts between the text of number fields, sliders and segmented buttons and plain values.
// Fields are read in two ways: parsedPrefix takes what number it can from the start of the text,
// while wholeNumber demands that all of it be one number and otherwise explains the refusal. Both
// ask for the user's decimal separator at each call and leave the parsing to core/number_text.h.
// The integer readers go through double, so that fractions and large numbers can be truncated and
// clamped.
QByteArray userSeparator() {
  return QLocale().decimalPoint().toUtf8();
}

// Not strtod: Qt has applied the user's locale to the C library, and a
// German one would stop "0.998" at the '.'. The user's own separator is
// read as well as '.'.
template <typename T>
T parsedPrefix(const QLineEdit* field) {
  if (field == nullptr) return T{};
  const QByteArray text = field->text().toUtf8();
  // Kept in a local because the string_view below points into its bytes.
  const QByteArray separator = userSeparator();
  return readFieldNumber<T>(
      std::string_view(text.constData(), static_cast<size_t>(text.size())),
      std::string_view(separator.constData(), static_cast<size_t>(separator.size())));
}

// Appended rather than "'" + ... + "'": GCC 12 at -O3 takes that operator+'s
// inlined copy for an overlapping one (-Wrestrict).
std::string quoted(const QString& text) {
  std::string out(1, '\'');
  out += text.toStdString();
  out += '\'';
  return out;
}

// The whole trimmed text as a T, the user's separator read as '.'.
template <typename T>
FieldNumber<T> wholeNumber(const QLineEdit* field, std::string_view entry) {
  FieldNumber<T> read;
  // A missing field returns 0 with no refusal, so ok() is true for it.
  if (field == nullptr) return read;
  const QString text = field->text();
  const QByteArray separator = userSeparator();
  const std::string spelled = withDecimalPoint(
      text.trimmed().toStdString(),
      std::string_view(separator.constData(), static_cast<size_t>(separator.size())));
  const NumberRead<T> number = readWholeNumber<T>(spelled);
  const std::string name(entry);
  switch (number.fault) {
    case NumberFault::none:
      read.value = number.value;
      return read;
    case NumberFault::notANumber:
      // The trimmed text decides whether the entry is empty, but the message quotes the text as
      // typed, blanks included.
      read.refusal =
          spelled.empty() ? name + " is empty." : name + " is not a number: " + quoted(text);
      break;
    case NumberFault::notFinite:
      read.refusal = name + " must be a finite number: " + quoted(text);
      break;
    case NumberFault::outOfRange:
      read.refusal = name + " is out of range: " + quoted(text);
      break;
  }
  // Reached only by the refusals; the accepted number has already returned.
  read.value = std::numeric_limits<T>::quiet_NaN();
  return read;
}

}  // namespace

FieldNumber<float> readFloatField(const QLineEdit* field, std::string_view entry) {
  return wholeNumber<float>(field, entry);
}

FieldNumber<double> readDoubleField(const QLineEdit* field, std::string_view entry) {
  return wholeNumber<double>(field, entry);
}

FieldNumber<int32_t> readIntField(const QLineEdit* field, std::string_view entry) {
  const FieldNumber<double> read = wholeNumber<double>(field, entry);
  // The NaN of a refused read is replaced by 0 here, since an integer cannot hold it.
  if (!read.ok()) return {0, read.refusal};
  const double v = std::trunc(read.value);
  // Clamped before the cast, because converting a double outside the int32_t range is undefined.
  // "3000000000" gives 2147483647, and "-2.9" gives -2.
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return {std::numeric_limits<int32_t>::max(), {}};
  }
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return {std::numeric_limits<int32_t>::min(), {}};
  }
  return {static_cast<int32_t>(v), {}};
}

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
  // QString::number ignores the locale and writes '.', which the readers accept everywhere. Seven
  // significant digits are kept: 0.998 stays "0.998", 12345678 becomes "1.234568e+07".
  if (field != nullptr) field->setText(QString::number(value, 'g', 7));
}

float sliderFloatValue(const QAbstractSlider* slider) {
  if (slider == nullptr) return 0.0f;
  const int span = slider->maximum() - slider->minimum();
  // A slider whose ends coincide would divide by zero. Otherwise a range of -10 to 30 at 0 gives
  // 10 / 40 = 0.25.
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
    // The lowest number wins whatever the order of the children: with 3 and 1 checked the result
    // is 1.
    if (best < 0 || index < best) best = index;
  }
  return best;
}

bool isSegmentSelected(const QWidget* control, int segment) {
  if (control == nullptr) return false;
  for (const QAbstractButton* b :
       control->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    const QVariant s = b->property("segment");
    // The first button with this number decides. Where several may be checked, this can be true
    // for a segment that selectedSegment does not return.
    if (s.isValid() && s.toInt() == segment) return b->isChecked();
  }
  return false;
}

}  // namespace qelp
