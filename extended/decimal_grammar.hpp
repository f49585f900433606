#pragma once

// The grammar of a decimal number, as a state machine fed one character at
// a time, so that a stream reader can follow it while it takes characters
// and decimal_to_extended can check and split a whole text with it:
//
//   number   = [sign] digits ["." [digits]] [exponent]
//            | [sign] "." digits [exponent]
//   exponent = ("e" | "E") [sign] digits
//   sign     = "+" | "-"
//
// that is, an optional sign, digits with an optional decimal point (at
// least one digit on either side of it) and an optional exponent. A text
// such as "1e" or "1e+" is the number "1" followed by characters that did
// not complete an exponent.

namespace extended {

// Where a text stands on its way to being a number, named after what its
// last character was. Every state but `stop` is reached only by text that
// some longer text completes into a number, so a reader that stops at
// `stop` never takes a character that cannot belong to one.
enum class DecimalState {
  start,                 // nothing yet
  sign,                  // "+" or "-"
  integer_digit,         // complete
  point_after_digits,    // "5.": complete
  point_without_digits,  // "." or "-.": a digit must follow
  fraction_digit,        // complete
  exponent_mark,         // "e" or "E": a sign or digit must follow
  exponent_sign,         // a digit must follow
  exponent_digit,        // complete
  stop,                  // the character cannot continue the number
};

constexpr bool is_decimal_digit(char ch) { return ch >= '0' && ch <= '9'; }

// The state after `ch` in `state`.
constexpr DecimalState next_state(DecimalState state, char ch) {
  using enum DecimalState;
  const bool is_sign = ch == '+' || ch == '-';
  const bool is_exponent_mark = ch == 'e' || ch == 'E';
  switch (state) {
    case start:
      if (is_sign) return sign;
      [[fallthrough]];
    case sign:
      if (is_decimal_digit(ch)) return integer_digit;
      if (ch == '.') return point_without_digits;
      return stop;
    case integer_digit:
      if (is_decimal_digit(ch)) return integer_digit;
      if (ch == '.') return point_after_digits;
      if (is_exponent_mark) return exponent_mark;
      return stop;
    case point_without_digits: return is_decimal_digit(ch) ? fraction_digit : stop;
    case point_after_digits:
    case fraction_digit:
      if (is_decimal_digit(ch)) return fraction_digit;
      if (is_exponent_mark) return exponent_mark;
      return stop;
    case exponent_mark:
      if (is_sign) return exponent_sign;
      [[fallthrough]];
    case exponent_sign:
    case exponent_digit: return is_decimal_digit(ch) ? exponent_digit : stop;
    case stop: return stop;
  }
  return stop;
}

// Whether the text that led to `state` is a whole number.
constexpr bool is_complete(DecimalState state) {
  using enum DecimalState;
  return state == integer_digit || state == point_after_digits || state == fraction_digit || state == exponent_digit;
}

}  // namespace extended
