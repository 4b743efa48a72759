/*
 * Turns typed text into integers and real values into display text, keeping no state between
 * calls.
 */
#include "conversions.h"

#include <QLocale>
#include <limits>

std::uint32_t StrToPositiveInt(const QString& text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::uint64_t value = 0;
  bool ok = !text.isEmpty();
  for (const QChar ch : text) {
    // The bound is tested before each multiplication, so value stays at most 21474836479 and
    // cannot wrap however long the text is.
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9') || value > kMax) {
      ok = false;
      break;
    }
    value = value * 10 + static_cast<unsigned>(ch.unicode() - '0');
  }
  if (!ok || value == 0 || value > kMax)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  return static_cast<std::uint32_t>(value);
}

QString FormatOneDecimal(double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', 1);
}
