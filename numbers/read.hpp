#pragma once

// Reading a worksheet number from text or from a stream.

#include <cstddef>
#include <istream>
#include <string_view>

namespace numbers {

// The longest number at the start of `text`: an optional sign, digits with
// an optional decimal point (at least one digit on either side of it), and
// an optional exponent ("e" or "E", optional sign, digits) taken only when
// digits follow it (the grammar of extended/decimal_grammar.hpp). No blanks
// are skipped here.
struct ScannedNumber {
  std::size_t length = 0;  // 0 when `text` does not start with a number
  float value = 0;         // converted in extended precision, then to float;
                           // a magnitude beyond the largest float is stored
                           // as the largest float, with its sign
};
ScannedNumber scan_number(std::string_view text);

// Reads one number from `in` with the standard stream rules: blanks and
// line ends before it are skipped (waiting for more input as the stream
// does), and the first character that cannot continue the number is left
// in the stream. On success stores into `value` and returns true. When no
// number stands there, nothing after the blanks is consumed, `value` is
// unchanged, failbit is set and false is returned.
bool read_number(std::istream& in, float& value);

}  // namespace numbers
