#include "numbers/read.hpp"

#include <cfloat>
#include <string>

#include "extended/extended.hpp"

namespace numbers {
namespace {

// Where a text stands on its way to being a number. Every state is reached
// only by text that some longer text could complete into a number, so the
// reader never takes a character that cannot belong to one.
enum class NumberState {
  start,
  after_sign,
  integer_digits,        // complete
  point_without_digits,  // "." or "-.": a digit must follow
  fraction_digits,       // complete
  exponent_mark,         // "e" seen: a sign or digit must follow
  exponent_sign,
  exponent_digits,  // complete
  stop,             // the character cannot continue the number
};

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_sign(char ch) { return ch == '+' || ch == '-'; }
bool is_exponent_mark(char ch) { return ch == 'e' || ch == 'E'; }

NumberState next_state(NumberState state, char ch) {
  using enum NumberState;
  switch (state) {
    case start:
      if (is_sign(ch)) return after_sign;
      [[fallthrough]];
    case after_sign:
      if (is_digit(ch)) return integer_digits;
      if (ch == '.') return point_without_digits;
      return stop;
    case integer_digits:
      if (is_digit(ch)) return integer_digits;
      if (ch == '.') return fraction_digits;
      if (is_exponent_mark(ch)) return exponent_mark;
      return stop;
    case point_without_digits: return is_digit(ch) ? fraction_digits : stop;
    case fraction_digits:
      if (is_digit(ch)) return fraction_digits;
      if (is_exponent_mark(ch)) return exponent_mark;
      return stop;
    case exponent_mark:
      if (is_sign(ch)) return exponent_sign;
      [[fallthrough]];
    case exponent_sign:
    case exponent_digits: return is_digit(ch) ? exponent_digits : stop;
    case stop: return stop;
  }
  return stop;
}

bool is_complete(NumberState state) {
  return state == NumberState::integer_digits || state == NumberState::fraction_digits ||
         state == NumberState::exponent_digits;
}

std::size_t longest_number_length(std::string_view text) {
  NumberState state = NumberState::start;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = next_state(state, text[i]);
    if (state == NumberState::stop) {
      break;
    }
    if (is_complete(state)) {
      longest = i + 1;
    }
  }
  return longest;
}

// `number` is known to be a valid number.
float convert(std::string_view number) {
  const extended::Extended value = extended::decimal_to_extended(number).value();
  // An overflow to infinity is caught here too.
  const extended::Extended largest(FLT_MAX);
  if (abs(value) > largest) {
    return value.signbit() ? -FLT_MAX : FLT_MAX;
  }
  return static_cast<float>(value);
}

// Takes characters from `buffer` for as long as they can continue a
// number; `reached_end` tells whether the input ran out while doing so.
std::string take_number_characters(std::streambuf& buffer, bool& reached_end) {
  using traits = std::istream::traits_type;
  std::string taken;
  NumberState state = NumberState::start;
  reached_end = false;
  for (;;) {
    const traits::int_type next = buffer.sgetc();
    if (traits::eq_int_type(next, traits::eof())) {
      reached_end = true;
      return taken;
    }
    const char ch = traits::to_char_type(next);
    state = next_state(state, ch);
    if (state == NumberState::stop) {
      return taken;
    }
    taken.push_back(ch);
    buffer.sbumpc();
  }
}

// Puts back the characters of `taken` from `keep` on, last first.
bool give_back(std::streambuf& buffer, const std::string& taken, std::size_t keep) {
  using traits = std::istream::traits_type;
  for (std::size_t i = taken.size(); i > keep; --i) {
    if (traits::eq_int_type(buffer.sputbackc(taken[i - 1]), traits::eof())) {
      return false;
    }
  }
  return true;
}

}  // namespace

ScannedNumber scan_number(std::string_view text) {
  ScannedNumber scanned;
  scanned.length = longest_number_length(text);
  if (scanned.length > 0) {
    scanned.value = convert(text.substr(0, scanned.length));
  }
  return scanned;
}

bool read_number(std::istream& in, float& value) {
  const std::istream::sentry ready(in);
  if (!ready) {
    return false;
  }
  std::streambuf& buffer = *in.rdbuf();
  bool reached_end = false;
  const std::string taken = take_number_characters(buffer, reached_end);
  const ScannedNumber scanned = scan_number(taken);

  std::ios_base::iostate state = std::ios_base::goodbit;
  // Text such as "1e" at the very end gives back its "e", so the input is
  // no longer at its end and a later read can still see that character.
  if (scanned.length < taken.size()) {
    if (!give_back(buffer, taken, scanned.length)) {
      state |= std::ios_base::badbit;
    }
  } else if (reached_end) {
    state |= std::ios_base::eofbit;
  }
  if (scanned.length == 0) {
    state |= std::ios_base::failbit;
  } else {
    value = scanned.value;
  }
  in.setstate(state);
  return !in.fail();
}

}  // namespace numbers
