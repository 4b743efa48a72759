// nearest(x): the one conversion of a real value to an integer, to the
// nearest integer with a tie going to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>

inline std::int64_t Nearest(long double x) { return std::llrintl(x); }
// The same for narrower values, which widen exactly: the result is the same,
// without the trip through the x87 unit.
inline std::int64_t Nearest(double x) { return std::llrint(x); }
inline std::int64_t Nearest(float x) { return std::llrint(static_cast<double>(x)); }
