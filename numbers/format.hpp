#pragma once

// Writing a worksheet number as text.

#include <cstddef>

namespace numbers {

// Enough room for any number format_number writes.
inline constexpr std::size_t max_number_chars = 24;

// Writes `value` the way the worksheet shows numbers: six digits after the
// point (not six significant digits), fixed notation for moderate values and
// exponent notation otherwise, trailing zeros dropped. The result depends
// only on the value, never on how the platform rounds: it is computed in
// exact integer arithmetic. Infinities and NaN are written "inf", "-inf",
// "nan". Returns the end of what was written into `out`, which must hold
// max_number_chars characters; no terminating NUL is written.
char* format_number(float value, char* out);

}  // namespace numbers
