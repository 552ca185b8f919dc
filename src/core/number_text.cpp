// SPDX-License-Identifier: MIT
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>

namespace qelp {
namespace {

// Turns text into numbers through one shared step: readPrefix strips a permitted '+', runs
// std::from_chars and sorts the outcome into a value or a fault, also reporting where it stopped.
// readWholeNumber uses that stop to refuse trailing text. readFieldNumber ignores it, having
// skipped blanks and rewritten the separator first, and turns a fault into zero.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// from_chars takes no '+'; one is allowed before a number's digits, never
// before a second sign ("+-1") or a word ("+inf").
std::string_view withoutPlus(std::string_view text, bool& refused) {
  refused = false;
  if (text.empty() || text.front() != '+') return text;
  if (text.size() < 2 || !(isDigit(text[1]) || text[1] == '.')) refused = true;
  return text.substr(1);
}

template <typename T>
bool isFinite(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(value);
  } else {
    return true;
  }
}

// The longest number at the start of `text`, and where it ended.
template <typename T>
NumberRead<T> readPrefix(std::string_view text, const char*& end) {
  NumberRead<T> read;
  bool refused = false;
  const std::string_view digits = withoutPlus(text, refused);
  end = text.data();
  if (refused) {
    read.fault = NumberFault::notANumber;
    return read;
  }
  T value{};
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  end = ptr;
  if (ec == std::errc::invalid_argument) {
    read.fault = NumberFault::notANumber;
  } else if (ec == std::errc::result_out_of_range) {
    read.fault = NumberFault::outOfRange;
  } else if (!isFinite(value)) {
    read.fault = NumberFault::notFinite;
  } else {
    read.value = value;
  }
  return read;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

template <typename T>
NumberRead<T> readWholeNumber(std::string_view text) {
  const char* end = nullptr;
  NumberRead<T> read = readPrefix<T>(text, end);
  // from_chars moves past a number even when it is out of range, so the stop counts for that fault
  // too: as a double, "1e999" stays outOfRange but "1e999x" becomes notANumber. For int, "1.5"
  // stops at the '.' and is refused here.
  if (read.fault != NumberFault::notANumber && end != text.data() + text.size()) {
    return {T{}, NumberFault::notANumber};
  }
  return read;
}

template <typename T>
T readFieldNumber(std::string_view text, std::string_view decimalSeparator) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  // With "," as separator, "1,5 Hz" becomes "1.5 Hz" and the prefix read gives 1.5.
  const std::string spelled = withDecimalPoint(text, decimalSeparator);
  const char* end = nullptr;
  const NumberRead<T> read = readPrefix<T>(spelled, end);
  return read.fault == NumberFault::none ? read.value : T{};
}

// Copied piece by piece rather than edited with std::string::replace: GCC 12
// at -O3 takes the replace's inlined copy for one between overlapping ranges
// (-Wrestrict).
std::string withDecimalPoint(std::string_view text, std::string_view decimalSeparator) {
  // An empty separator must leave here: it would match at every position below without advancing,
  // and the loop would never end.
  if (decimalSeparator.empty() || decimalSeparator == ".") return std::string(text);
  std::string spelled;
  spelled.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    // substr clips at the end of the text, so a longer separator cut off there does not match and
    // is copied as it stands.
    if (text.substr(at, decimalSeparator.size()) == decimalSeparator) {
      spelled += '.';
      at += decimalSeparator.size();
    } else {
      spelled += text[at++];
    }
  }
  return spelled;
}

// The template bodies are visible only in this source file, so a further type needs its own line
// here to link.
template NumberRead<float> readWholeNumber<float>(std::string_view);
template NumberRead<double> readWholeNumber<double>(std::string_view);
template NumberRead<int> readWholeNumber<int>(std::string_view);
template float readFieldNumber<float>(std::string_view, std::string_view);
template double readFieldNumber<double>(std::string_view, std::string_view);

}  // namespace qelp
