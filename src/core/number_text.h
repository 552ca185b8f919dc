// SPDX-License-Identifier: MIT
#pragma once
// Numbers read out of text the same way in every locale: '.' is always the
// decimal point, whatever setlocale() was told, so a sheet's field and a
// qelp-batch argument give the same value for the same text. Built on
// std::from_chars, which never looks at the locale.

#include <string>
#include <string_view>

namespace qelp {

enum class NumberFault {
  none,
  notANumber,  // no number, or more text after it
  outOfRange,  // beyond the type's range, or a nonzero value too small for it
  notFinite,   // "nan", "inf", "infinity" in any case, with or without '-'
};

template <typename T>
struct NumberRead {
  T value{};
  NumberFault fault = NumberFault::none;
};

// The whole text as one number, nothing before or after it: an optional '-'
// or '+' (a '+' only before a digit or '.'), then decimal digits with an
// optional fraction and exponent for the floating types. value is set only
// when fault is none. Instantiated for float, double and int.
template <typename T>
NumberRead<T> readWholeNumber(std::string_view text);

// A number field's value: leading blanks skipped, the longest numeric prefix
// taken, 0 when the text starts with no number, or with one that is not
// finite or out of the type's range. `decimalSeparator` is the user's own
// (the window's locale): it is read as a decimal point as well as '.'.
// Instantiated for float and double.
template <typename T>
T readFieldNumber(std::string_view text, std::string_view decimalSeparator = ".");

// The text with every `decimalSeparator` (the user's own, "," say) turned
// into the '.' the readers take, left to right; unchanged when the separator
// is empty or '.'.
std::string withDecimalPoint(std::string_view text, std::string_view decimalSeparator);

}  // namespace qelp
