#pragma once

// The reference for what format_number must write for one float bit
// pattern, checked in exact integer arithmetic. The number writer's tests,
// its fuzz target and the check of all 2^32 patterns
// (tests/numbers/writer_exhaustive.cpp) all use it. Header-only, so that
// a script can compile it straight from the source tree.
//
// It is worked out from the writing rules alone, apart from the writer's
// code: the float is read through the standard library (std::frexp,
// std::isnan, std::signbit), never through its bit fields.
//
// The checks, in order:
//  - the text matches the grammar
//      "nan" | -?"inf" | -?digits("."digits)? | -?digit("."digits)?"e"[+-]digit digit+
//    with no trailing zero after a point, no leading zero before the point
//    except a lone "0", at most six digits after the point, a nonzero digit
//    before the point in exponent form, and an exponent of two digits or of
//    more without a leading zero;
//  - "-" stands exactly for the sign bit (NaN is always "nan");
//  - a finite value takes at most 14 characters plus the sign;
//  - strtold reads the whole text back, with the same sign and class;
//  - fixed notation is used exactly when the rules' decimal exponent c
//    (b * 2466 / 8192, lowered once if x < 10^c) lies in [-4, 6];
//  - the digits are x rounded half up at the last place the rules write:
//    10^-6 in fixed notation and 10^(c-6) in exponent notation. When that
//    rounding gives eight digits the rules drop the eighth and write c + 1,
//    so the text is then checked against that rounding cut to seven digits
//    (12345678848 is written 1.234567e+10).
// Together these leave exactly one text for every float, so a text that
// passes them all is the one format_number must write.
//
// The closeness is checked on the written digits themselves, not on what
// strtold makes of them: strtold rounds to 64 bits, which blurs exact ties
// such as 0.0078125 written as 0.007813, where the half-up rule decides.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "extended/bits.hpp"
#include "numbers/format.hpp"

namespace testing_support {
namespace number_writer_reference {

using extended::u128;

// A finite nonzero float magnitude: significand * 2^exponent.
struct Magnitude {
  std::uint64_t significand;
  int exponent;
};

// The exact value of a finite nonzero magnitude, with the smallest (odd)
// significand, which keeps the products below 2^128.
inline Magnitude exact_magnitude(float magnitude) {
  constexpr int float_digits = std::numeric_limits<float>::digits;
  int binary_exponent = 0;
  const double fraction = std::frexp(static_cast<double>(magnitude), &binary_exponent);
  Magnitude x{static_cast<std::uint64_t>(std::ldexp(fraction, float_digits)), binary_exponent - float_digits};
  while (x.significand % 2 == 0) {
    x.significand /= 2;
    ++x.exponent;
  }
  return x;
}

// 5^55 is the largest power of five below 2^128.
constexpr int max_power_of_five = 55;

constexpr std::array<u128, max_power_of_five + 1> make_powers_of_five() {
  std::array<u128, max_power_of_five + 1> powers{};
  u128 power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= 5;
  }
  return powers;
}

inline constexpr auto powers_of_five = make_powers_of_five();

// Compares a * 2^a_twos with b * 2^b_twos.
inline int compare_scaled(u128 a, int a_twos, u128 b, int b_twos) {
  if (a == 0 || b == 0) return (a != 0) - (b != 0);
  const int a_top = extended::bit_width(a) + a_twos;
  const int b_top = extended::bit_width(b) + b_twos;
  if (a_top != b_top) return a_top < b_top ? -1 : 1;
  // Equal tops: shifting the one with more twos keeps it below 2^128.
  if (a_twos > b_twos) a <<= (a_twos - b_twos);
  if (b_twos > a_twos) b <<= (b_twos - a_twos);
  return (a > b) - (a < b);
}

// Sets `product` to a * b and tells whether that overflowed 128 bits.
inline bool multiply_overflows(u128 a, u128 b, u128& product) {
  product = a * b;
  return a != 0 && product / a != b;
}

// The sign of n * 10^power - 2x, where the caller has picked n and power so
// that the products stay below 2^128; `fits` is cleared if they would not.
inline int compare_with_twice(u128 n, int power, Magnitude x, bool& fits) {
  const int places = power < 0 ? -power : power;
  if (places > max_power_of_five) {
    fits = false;
    return 0;
  }
  u128 left = n;
  u128 right = x.significand;
  u128& scaled = power >= 0 ? left : right;
  if (multiply_overflows(scaled, powers_of_five[places], scaled)) {
    fits = false;
    return 0;
  }
  return compare_scaled(left, power, right, x.exponent + 1);
}

// The decimal exponent c of the writing rules.
inline int rules_exponent(Magnitude x, bool& fits) {
  const int binary = std::bit_width(x.significand) - 1 + x.exponent;
  const int estimate = binary * 2466 / 8192;                        // truncates toward zero
  const bool below = compare_with_twice(2, estimate, x, fits) > 0;  // x < 10^c
  return below ? estimate - 1 : estimate;
}

enum class Form { nan, infinity, fixed, exponent };

// The text taken apart: its value is digits * 10^(exponent - decimals).
struct WrittenNumber {
  Form form = Form::fixed;
  bool negative = false;
  std::uint64_t digits = 0;
  int decimals = 0;
  int exponent = 0;
};

inline bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

inline std::size_t count_digits(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - from;
}

// Matches the grammar; nullptr on success, else what is wrong.
inline const char* parse_written(std::string_view text, WrittenNumber& number) {
  if (text == "nan") {
    number.form = Form::nan;
    return nullptr;
  }
  std::size_t at = 0;
  number.negative = !text.empty() && text[0] == '-';
  if (number.negative) ++at;
  if (text.substr(at) == "inf") {
    number.form = Form::infinity;
    return nullptr;
  }
  const std::size_t integer_start = at;
  const std::size_t integer_digits = count_digits(text, at);
  if (integer_digits == 0) return "no digit before the point";
  if (integer_digits > 1 && text[at] == '0') return "leading zero";
  for (std::size_t i = 0; i < integer_digits; ++i) {
    number.digits = number.digits * 10 + static_cast<unsigned>(text[at + i] - '0');
  }
  at += integer_digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t decimals = count_digits(text, at);
    if (decimals == 0) return "no digit after the point";
    if (decimals > 6) return "more than six digits after the point";
    if (text[at + decimals - 1] == '0') return "trailing zero after the point";
    for (std::size_t i = 0; i < decimals; ++i) {
      number.digits = number.digits * 10 + static_cast<unsigned>(text[at + i] - '0');
    }
    number.decimals = static_cast<int>(decimals);
    at += decimals;
  }
  if (at == text.size()) {
    number.form = Form::fixed;
    return nullptr;
  }
  if (text[at] != 'e') return "unexpected character";
  if (integer_digits != 1) return "more than one digit before the point in exponent form";
  if (text[integer_start] == '0') return "exponent form starting with 0";
  ++at;
  if (at == text.size() || (text[at] != '+' && text[at] != '-')) return "exponent without sign";
  const bool negative_exponent = text[at] == '-';
  ++at;
  const std::size_t exponent_digits = count_digits(text, at);
  if (exponent_digits < 2) return "exponent with fewer than two digits";
  if (exponent_digits > 2 && text[at] == '0') return "exponent with a needless leading zero";
  if (at + exponent_digits != text.size()) return "characters after the exponent";
  if (exponent_digits > 3) return "exponent with more than three digits";
  for (std::size_t i = 0; i < exponent_digits; ++i) {
    number.exponent = number.exponent * 10 + (text[at + i] - '0');
  }
  if (negative_exponent) number.exponent = -number.exponent;
  number.form = Form::exponent;
  return nullptr;
}

inline bool reads_back_whole(std::string_view text, bool negative, Form form) {
  char copy[numbers::max_number_chars + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  char* end = nullptr;
  const long double value = std::strtold(copy, &end);
  if (end != copy + text.size()) return false;
  if (form == Form::nan) return std::isnan(value);
  if (std::signbit(value) != negative) return false;
  return (form == Form::infinity) == std::isinf(value);
}

// Whether the written digits, taken at the rounding place 10^place as the
// integer `units`, are x rounded half up there: 2 units - 1 <= 2 x / 10^place
// < 2 units + 1. With `cut_digit`, they must instead be that rounding with
// its last digit dropped: 20 units - 1 <= 2 x / 10^place < 20 units + 19.
inline const char* check_rounding(u128 units, int place, Magnitude x, bool cut_digit) {
  bool fits = true;
  const u128 scaled = (cut_digit ? 20 : 2) * units;
  const u128 high = scaled + (cut_digit ? 19 : 1);
  const bool above_low = scaled == 0 || compare_with_twice(scaled - 1, place, x, fits) <= 0;
  const bool below_high = compare_with_twice(high, place, x, fits) > 0;
  if (!fits) return "value too large to compare (checker limit)";
  if (!above_low) return "digits too high for the rules' rounding";
  if (!below_high) return "digits too low for the rules' rounding";
  return nullptr;
}

inline u128 power_of_ten(int places) {
  u128 power = 1;
  for (int i = 0; i < places; ++i) power *= 10;
  return power;
}

inline const char* check_finite(float magnitude, const WrittenNumber& number, std::size_t length) {
  if (number.form != Form::fixed && number.form != Form::exponent) return "finite value not written as a number";
  if (length > 14 + (number.negative ? 1u : 0u)) return "longer than 14 characters plus the sign";
  if (magnitude == 0) {
    const bool lone_zero = number.form == Form::fixed && number.digits == 0 && number.decimals == 0;
    return lone_zero ? nullptr : "zero not written as 0";
  }
  const Magnitude x = exact_magnitude(magnitude);
  bool fits = true;
  const int c = rules_exponent(x, fits);
  if (!fits) return "exponent too large to compare (checker limit)";
  const bool fixed = c >= -4 && c <= 6;
  if (fixed != (number.form == Form::fixed)) return "fixed or exponent notation disagrees with the rules' c";

  // The digits as units of the sixth place after the point.
  const u128 units = number.digits * power_of_ten(6 - number.decimals);
  if (fixed) return check_rounding(units, -6, x, false);
  if (number.exponent == c) return check_rounding(units, c - 6, x, false);
  if (number.exponent == c + 1) return check_rounding(units, c - 6, x, true);
  return "written exponent is neither c nor c + 1";
}

}  // namespace number_writer_reference

// Checks `text` as what format_number must write for the float with `bits`.
// Returns nullptr when it keeps every rule, else the rule it breaks.
inline const char* number_writer_failure(std::uint32_t bits, std::string_view text) {
  using namespace number_writer_reference;
  WrittenNumber number;
  if (text.size() > numbers::max_number_chars) return "longer than max_number_chars";
  if (const char* broken = parse_written(text, number)) return broken;
  if (!reads_back_whole(text, number.negative, number.form)) return "strtold does not read the text back";

  const auto value = extended::copy_bits<float>(bits);
  if (std::isnan(value)) return number.form == Form::nan ? nullptr : "NaN not written as nan";
  if (number.negative != std::signbit(value)) return "sign does not match the sign bit";
  if (std::isinf(value)) return number.form == Form::infinity ? nullptr : "infinity not written as inf";
  return check_finite(std::fabs(value), number, text.size());
}

// Room for what format_number writes, and guard bytes after it.
using NumberBuffer = std::array<char, numbers::max_number_chars + 8>;

// Writes the float with `bits` into a guarded buffer and checks the text;
// `text` receives what was written.
inline const char* write_and_check(std::uint32_t bits, std::string_view& text, NumberBuffer& buffer) {
  constexpr char guard = '#';
  buffer.fill(guard);
  const char* end = numbers::format_number(extended::copy_bits<float>(bits), buffer.data());
  const auto length = static_cast<std::size_t>(end - buffer.data());
  if (length > numbers::max_number_chars) return "wrote past max_number_chars";
  for (std::size_t i = numbers::max_number_chars; i < buffer.size(); ++i) {
    if (buffer[i] != guard) return "wrote past max_number_chars";
  }
  text = std::string_view(buffer.data(), length);
  return number_writer_failure(bits, text);
}

}  // namespace testing_support
