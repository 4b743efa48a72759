// The rate box's text conversion for any text: a decimal integer from 1 to
// 2147483647 comes back as its value, anything else as the error that quotes it.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  bool digitsOnly = !text.isEmpty();
  for (const QChar ch : text) digitsOnly = digitsOnly && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  bool fits = false;
  const qulonglong expected = digitsOnly ? text.toULongLong(&fits) : 0;
  const bool valid = digitsOnly && fits && expected >= 1 && expected <= 2147483647;
  try {
    const std::uint32_t value = StrToPositiveInt(text);
    if (!valid || value != expected) std::abort();
  } catch (const EConvertError& e) {
    if (valid) std::abort();
    // what() ends at the first NUL the text may hold.
    const std::string expected =
        (QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value")).toStdString();
    if (std::strcmp(e.what(), expected.c_str()) != 0) std::abort();
  }
  return 0;
}
