// SPDX-License-Identifier: MIT
#pragma once
// Reading numbers out of the sheets' text fields the way a user expects of a
// number field: leading blanks skipped, the longest numeric prefix taken,
// 0 when the text starts with no number (or with "nan", "inf" or a number out
// of the type's range). '.' is a decimal point in every locale, and so is the
// user's own separator (QLocale's), so "0,998" reads as 0.998 in German.
// Written values are shown in their shortest exact-enough form, with '.'.

#include <cstdint>
#include <string>
#include <string_view>

class QLineEdit;
class QAbstractSlider;
class QWidget;

namespace qelp {

float floatValue(const QLineEdit* field);
double doubleValue(const QLineEdit* field);
// Truncated toward zero and held to the 32-bit range.
int32_t intValue(const QLineEdit* field);

void setFloatValue(QLineEdit* field, double value);

// A field read as one number: its whole text, blanks around it aside, with
// '.' or the user's own separator as the decimal point. A text that is not
// one finite number of the type's range is refused: `refusal` names the
// entry and quotes the text ("The carrier frequency is not a number:
// '2abc'"), and value is NaN for the floating types, 0 for int32_t. A
// missing field reads as 0, as the prefix readers read it.
template <typename T>
struct FieldNumber {
  T value{};
  std::string refusal;  // empty when the text is a number
  bool ok() const { return refusal.empty(); }
};

// `entry`: the entry as a sentence starts with it ("The carrier frequency").
FieldNumber<float> readFloatField(const QLineEdit* field, std::string_view entry);
FieldNumber<double> readDoubleField(const QLineEdit* field, std::string_view entry);
// A number with a fraction is truncated toward zero and held to the 32-bit
// range, as intValue does.
FieldNumber<int32_t> readIntField(const QLineEdit* field, std::string_view entry);

// A slider's position as a fraction of its range (0 at minimum, 1 at maximum).
float sliderFloatValue(const QAbstractSlider* slider);

// Segmented controls are a container whose buttons carry an integer
// "segment" property (0, 1, 2, ...). Exclusive or not is the form's choice.
// The selected segment is the lowest checked one, -1 when none is.
int selectedSegment(const QWidget* control);
bool isSegmentSelected(const QWidget* control, int segment);

}  // namespace qelp
