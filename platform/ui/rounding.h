// nearest(x): the one conversion of a real value to an integer, to the
// nearest integer with a tie going to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>

inline std::int64_t Nearest(long double x) { return std::llrintl(x); }
