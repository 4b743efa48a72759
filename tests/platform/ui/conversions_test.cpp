/*
 * Pins down how text becomes a positive integer and how a number becomes text with one decimal.
 * The first two tests approach the parser's accepted range from both sides, including the exact
 * error text, and the third switches the process-wide default locale and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "conversions.h"

namespace {
TEST(StrToPositiveInt, AcceptsOneTo2147483647) {
  EXPECT_EQ(StrToPositiveInt("6000"), 6000u);
  EXPECT_EQ(StrToPositiveInt("8"), 8u);
  EXPECT_EQ(StrToPositiveInt("1"), 1u);
  EXPECT_EQ(StrToPositiveInt("2147483647"), 2147483647u);
  EXPECT_EQ(StrToPositiveInt("0048000"), 48000u);
  EXPECT_EQ(StrToPositiveInt("000000000000000000000000006000"), 6000u);  // leading zeros, however many
}

TEST(StrToPositiveInt, RejectsEverythingElseQuotingTheText) {
  // 2147483648 is one past the largest accepted value, and 4294967296 is one past what 32 unsigned
  // bits can hold.
  for (const char* text : {"", "abc", "60a0", "6000.5", "0", "-5", "+5", " 6000", "2147483648", "4294967295", "4294967296", "99999999999999999999",
                           // 2^64 + 6000 and 2^65 + 48000: read without a bound on the way, the
                           // digits would wrap round to a valid rate
                           "18446744073709557616", "36893488147419151232"}) {
    SCOPED_TRACE(text);
    try {
      StrToPositiveInt(text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(FormatOneDecimal, UsesTheUserDecimalSeparatorWithoutGrouping) {
  // A default-constructed QLocale takes the current default, which the last line restores for the
  // tests that follow.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
  EXPECT_EQ(FormatOneDecimal(0.1), QStringLiteral("0,1"));
  EXPECT_EQ(FormatOneDecimal(12.5), QStringLiteral("12,5"));
  EXPECT_EQ(FormatOneDecimal(20.0), QStringLiteral("20,0"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FormatOneDecimal(1.1), QStringLiteral("1.1"));
  // Grouping would give 1,234.5 here.
  EXPECT_EQ(FormatOneDecimal(1234.5), QStringLiteral("1234.5"));
  QLocale::setDefault(saved);
}
}  // namespace
