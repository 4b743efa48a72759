// Text conversions with the toolkit's behaviour.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

// The standard conversion error.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A positive decimal integer of the standard (signed 32-bit) integer range,
// 1 to 2147483647, or EConvertError quoting the text.
std::uint32_t StrToPositiveInt(const QString& text);

// Formats with one decimal, the user's decimal separator and no grouping
// (the pattern "0.0").
QString FormatOneDecimal(double value);
