/*
 * Reads positive whole numbers strictly and writes reals in the user's locale.
 */
#include "conversions.h"

#include <QLocale>

std::uint32_t StrToPositiveCardinal(const QString& text) {
  std::uint64_t value = 0;
  bool ok = !text.isEmpty();
  for (const QChar ch : text) {
    // Testing value before it grows keeps the 64-bit sum from overflowing. 4294967296 passes the
    // loop and is refused after it; signs and spaces fail here.
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9') || value > UINT32_MAX) {
      ok = false;
      break;
    }
    value = value * 10 + static_cast<unsigned>(ch.unicode() - '0');
  }
  if (!ok || value == 0 || value > UINT32_MAX)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  return static_cast<std::uint32_t>(value);
}

QString FormatOneDecimal(double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', 1);
}
