// SPDX-License-Identifier: MIT
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace qelp {
namespace {

// Checks three helpers against tables of input and expected outcome: readWholeNumber, which must
// use up the entire text or name a fault, readFieldNumber, which takes a leading number and falls
// back to 0, and withDecimalPoint, which turns a separator into '.'. Each loop uses checks that do
// not stop the test and print the row's text, so one bad row does not hide the rest. The last test
// repeats a few reads under a German LC_ALL, where the results must stay the same.
struct WholeCase {
  const char* text;
  NumberFault fault;
  double value;  // when fault is none
};

TEST(NumberText, WholeDoubles) {
  // The faults have an order: 1e400 is outOfRange, but 1e400x is notANumber, because text that is
  // malformed as a whole is never judged by its size. A value too small for a double, such as
  // 1e-400, is a fault as well and is not rounded to 0.
  for (const WholeCase& c : {
           WholeCase{"0.998", NumberFault::none, 0.998},
           WholeCase{"-2.5", NumberFault::none, -2.5},
           WholeCase{"+3", NumberFault::none, 3.0},
           WholeCase{"+.5", NumberFault::none, 0.5},
           WholeCase{".25", NumberFault::none, 0.25},
           WholeCase{"1e3", NumberFault::none, 1000.0},
           WholeCase{"1e300", NumberFault::none, 1e300},
           WholeCase{"4.9e-324", NumberFault::none, 4.9e-324},  // the smallest subnormal
           WholeCase{"", NumberFault::notANumber, 0},
           WholeCase{" 1", NumberFault::notANumber, 0},  // no blanks around an argument
           WholeCase{"1 ", NumberFault::notANumber, 0},
           WholeCase{"2x", NumberFault::notANumber, 0},
           WholeCase{"+-1", NumberFault::notANumber, 0},
           WholeCase{"-+1", NumberFault::notANumber, 0},
           WholeCase{"++1", NumberFault::notANumber, 0},
           WholeCase{"+", NumberFault::notANumber, 0},
           WholeCase{"+inf", NumberFault::notANumber, 0},
           WholeCase{"0x10", NumberFault::notANumber, 0},  // decimal only
           WholeCase{"0,5", NumberFault::notANumber, 0},   // ',' is never a decimal point here
           WholeCase{"1e400", NumberFault::outOfRange, 0},
           WholeCase{"-1e400", NumberFault::outOfRange, 0},
           WholeCase{"1e-400", NumberFault::outOfRange, 0},
           WholeCase{"1e400x", NumberFault::notANumber, 0},
           WholeCase{"nan", NumberFault::notFinite, 0},
           WholeCase{"NaN", NumberFault::notFinite, 0},
           WholeCase{"inf", NumberFault::notFinite, 0},
           WholeCase{"-inf", NumberFault::notFinite, 0},
           WholeCase{"Infinity", NumberFault::notFinite, 0},
       }) {
    const NumberRead<double> r = readWholeNumber<double>(c.text);
    EXPECT_EQ(r.fault, c.fault) << "'" << c.text << "'";
    // The 0 in the failing rows is only a filler: r.value is compared for successful reads alone,
    // so nothing is promised here about its content after a fault.
    if (c.fault == NumberFault::none) {
      EXPECT_EQ(r.value, c.value) << "'" << c.text << "'";
    }
  }
}

TEST(NumberText, WholeFloatsAndIntsHaveTheirOwnRanges) {
  // The comparison is exact, so the text has to give the same float as the literal 0.998f.
  EXPECT_EQ(readWholeNumber<float>("0.998").value, 0.998f);
  // 1e39 fits a double but lies above the largest float, about 3.4e38, so the range is that of the
  // type asked for.
  EXPECT_EQ(readWholeNumber<float>("1e39").fault, NumberFault::outOfRange);
  EXPECT_EQ(readWholeNumber<float>("1e-46").fault, NumberFault::outOfRange);  // underflows to 0
  EXPECT_EQ(readWholeNumber<float>("0e-46").fault, NumberFault::none);        // is 0
  EXPECT_EQ(readWholeNumber<float>("-inf").fault, NumberFault::notFinite);
  EXPECT_EQ(readWholeNumber<int>("+2").value, 2);
  EXPECT_EQ(readWholeNumber<int>("-7").value, -7);
  // An int takes no fraction, not even a zero one.
  EXPECT_EQ(readWholeNumber<int>("1.0").fault, NumberFault::notANumber);
  EXPECT_EQ(readWholeNumber<int>("+-1").fault, NumberFault::notANumber);
  EXPECT_EQ(readWholeNumber<int>("99999999999").fault, NumberFault::outOfRange);
}

// There is no fault column because a field read returns a bare number: a row without a usable
// number expects 0, the same as a typed 0.
struct FieldCase {
  const char* text;
  const char* separator;
  double value;
};

TEST(NumberText, FieldsTakeTheLongestPrefixAfterBlanks) {
  // Reading stops where the number stops making sense: 1e3e4 ends before the second e and gives
  // 1000, and 1e has no exponent digits, so only the 1 counts. Values that are not finite or do
  // not fit give 0, never infinity.
  for (const FieldCase& c : {
           FieldCase{"0.998", ".", 0.998},
           FieldCase{"  \t0.998", ".", 0.998},
           FieldCase{"0.998 Hz", ".", 0.998},
           FieldCase{"12abc", ".", 12.0},
           FieldCase{"1e3e4", ".", 1000.0},
           FieldCase{"1e", ".", 1.0},
           FieldCase{"+5", ".", 5.0},
           FieldCase{"-.5x", ".", -0.5},
           FieldCase{"", ".", 0.0},
           FieldCase{"   ", ".", 0.0},
           FieldCase{"abc", ".", 0.0},
           FieldCase{"+-1", ".", 0.0},
           FieldCase{"nan", ".", 0.0},
           FieldCase{"inf", ".", 0.0},
           FieldCase{"-infinity", ".", 0.0},
           FieldCase{"1e400", ".", 0.0},
           FieldCase{"0,998", ".", 0.0},    // ',' read only as the user's own separator
           FieldCase{"0,998", ",", 0.998},  // a German user's entry
           FieldCase{"0.998", ",", 0.998},  // '.' stays a decimal point for everyone
           FieldCase{"1,5,7", ",", 1.5},
           FieldCase{"2\331\2535", "\331\253", 2.5},  // a separator of two bytes (U+066B)
       }) {
    EXPECT_EQ(readFieldNumber<double>(c.text, c.separator), c.value)
        << "'" << c.text << "' with '" << c.separator << "'";
  }
  EXPECT_EQ(readFieldNumber<float>("0.998"), 0.998f);
  EXPECT_EQ(readFieldNumber<float>("1e39"), 0.0f);  // out of a float's range
}

TEST(NumberText, TheUsersSeparatorBecomesADecimalPoint) {
  struct Case {
    const char* text;
    const char* separator;
    const char* spelled;
  };
  // Every occurrence is replaced from left to right, with no check that the result is a number. In
  // 1ab2aab with separator ab, the first a of aab starts no match and stays, and the ab after it
  // becomes a point, giving 1.2a. with the point last. An empty separator leaves the text alone.
  for (const Case& c : {
           Case{"0,998", ",", "0.998"},
           Case{"1,5,7", ",", "1.5.7"},
           Case{",,", ",", ".."},
           Case{"0.998", ",", "0.998"},
           Case{"0,998", ".", "0,998"},
           Case{"0,998", "", "0,998"},
           Case{"", ",", ""},
           Case{"2\331\2535\331", "\331\253", "2.5\331"},  // two bytes (U+066B), one left over
           Case{"1ab2aab", "ab", "1.2a."},
       }) {
    EXPECT_EQ(withDecimalPoint(c.text, c.separator), c.spelled)
        << "'" << c.text << "' with '" << c.separator << "'";
  }
}

// The C library's own readers follow setlocale(); these must not.
class NumberTextInGerman : public testing::Test {
 protected:
  void SetUp() override {
    // A null locale argument only asks for the current setting and changes nothing.
    const char* current = std::setlocale(LC_ALL, nullptr);
    // The name is copied into a string because a later setlocale call may overwrite the buffer
    // behind the returned pointer.
    saved_ = current != nullptr ? current : "C";
    // On failure setlocale returns null and leaves the locale as it was, so the test is skipped.
    // TearDown still runs then and sets the saved name again, which does no harm.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps build)";
    }
  }
  // The locale belongs to the whole process, so leaving it German would carry over into tests that
  // run later.
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST_F(NumberTextInGerman, ReadsAsInEveryOtherLocale) {
  // This ends the test early: if the decimal point were still '.', the checks below would pass
  // without proving anything.
  ASSERT_EQ(*std::localeconv()->decimal_point, ',') << "the locale in force is not German";
  EXPECT_EQ(readWholeNumber<double>("0.998").value, 0.998);
  // The comma is refused even while it is the locale's own decimal point.
  EXPECT_EQ(readWholeNumber<double>("0,998").fault, NumberFault::notANumber);
  EXPECT_EQ(readFieldNumber<double>("0.998"), 0.998);
  EXPECT_EQ(readFieldNumber<double>("0.998", ","), 0.998);
  // The comma counts here because the caller passes it, not because of the locale.
  EXPECT_EQ(readFieldNumber<double>("0,998", ","), 0.998);
}

}  // namespace
}  // namespace qelp
