// Reading numbers: the longest text that the number grammar
// (extended/decimal_grammar.hpp) allows, converted to Extended and then to
// float, from a string or character by character from a stream buffer,
// giving back what turned out not to belong to the number.

#include "numbers/read.hpp"

#include <cfloat>
#include <string>

#include "extended/decimal_grammar.hpp"
#include "extended/extended.hpp"

namespace numbers {
namespace {

using extended::DecimalState;

// The longest start of `text` that is a complete number.
std::size_t longest_number_length(std::string_view text) {
  DecimalState state = DecimalState::start;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = extended::next_state(state, text[i]);
    if (state == DecimalState::stop) {
      break;
    }
    if (extended::is_complete(state)) {
      longest = i + 1;
    }
  }
  return longest;
}

// `number` is a complete number of the grammar, which decimal_to_extended
// follows too, so it always has a value.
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
  DecimalState state = DecimalState::start;
  reached_end = false;
  for (;;) {
    const traits::int_type next = buffer.sgetc();
    if (traits::eq_int_type(next, traits::eof())) {
      reached_end = true;
      return taken;
    }
    const char ch = traits::to_char_type(next);
    state = extended::next_state(state, ch);
    if (state == DecimalState::stop) {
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
