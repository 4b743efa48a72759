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

// A positive decimal integer that fits 32 unsigned bits, or EConvertError
// quoting the text.
std::uint32_t StrToPositiveCardinal(const QString& text);

// Formats with one decimal, the user's decimal separator and no grouping
// (the pattern "0.0").
QString FormatOneDecimal(double value);
