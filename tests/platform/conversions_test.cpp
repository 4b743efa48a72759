/*
 * Pins down two text conversions: digits read as a positive 32-bit number, or refused with an
 * exception that quotes the input, and a number written to one decimal as the default locale
 * writes it.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "conversions.h"

namespace {
TEST(StrToPositiveCardinal, AcceptsPositive32BitNumbers) {
  EXPECT_EQ(StrToPositiveCardinal("6000"), 6000u);
  EXPECT_EQ(StrToPositiveCardinal("8"), 8u);
  EXPECT_EQ(StrToPositiveCardinal("4294967295"), 4294967295u);
  EXPECT_EQ(StrToPositiveCardinal("0048000"), 48000u);
}

TEST(StrToPositiveCardinal, RejectsEverythingElseQuotingTheText) {
  // 4294967296 is one past the largest 32-bit value and must not wrap to 0; the last text
  // overflows 64 bits too.
  for (const char* text : {"", "abc", "60a0", "6000.5", "0", "-5", "+5", " 6000", "4294967296", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    try {
      StrToPositiveCardinal(text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(FormatOneDecimal, UsesTheUserDecimalSeparatorWithoutGrouping) {
  // The default locale is shared by the whole process, so it is kept here and put back at the end.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
  EXPECT_EQ(FormatOneDecimal(0.1), QStringLiteral("0,1"));
  EXPECT_EQ(FormatOneDecimal(12.5), QStringLiteral("12,5"));
  EXPECT_EQ(FormatOneDecimal(20.0), QStringLiteral("20,0"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FormatOneDecimal(1.1), QStringLiteral("1.1"));
  EXPECT_EQ(FormatOneDecimal(1234.5), QStringLiteral("1234.5"));
  QLocale::setDefault(saved);
}
}  // namespace
