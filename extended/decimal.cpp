// Decimal text to Extended, correctly rounded.
//
// The text is checked and taken apart with the grammar's state machine
// (decimal_grammar.hpp), the same one the stream reader follows. It stands
// for D * 10^k with D its digits as a whole number. When D and 10^|k| are
// small, one rounded integer product or quotient gives the answer;
// otherwise D * 5^k or D / 5^-k is worked out exactly with big integers to
// more bits than the result keeps, plus whether anything is left over, and
// rounded once.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "extended/big_unsigned.hpp"
#include "extended/decimal_grammar.hpp"
#include "extended/extended.hpp"
#include "extended/parts.hpp"

namespace extended {

namespace {

// Every boundary between two roundings (the midpoint between neighbouring
// values, or the threshold of overflow) is (2m + 1) * 2^f with 2m + 1 below
// 2^65 and f of at least -16446, and so has at most
// 19.6 + 16446 * log10(5) < 11515 significant digits. Digits after the
// first `kept_digits` can therefore only tell whether the number lies just
// above the boundary their prefix shows: one nonzero digit in their place
// says the same.
constexpr std::int64_t kept_digits = 11520;

// Beyond these the value is certainly an infinity or a zero: the largest
// finite value is below 10^4933, and half the smallest subnormal,
// 2^-16446, is above 10^-4951.
constexpr std::int64_t overflow_decimal_exponent = 4933;
constexpr std::int64_t underflow_decimal_exponent = -4951;

// Exponents are taken up to this size; any larger one decides as it does.
constexpr std::int64_t exponent_limit = 1'000'000'000'000'000;

// Up to 19 digits fit in 64 bits, and 5^27 does too.
constexpr std::int64_t small_digit_count = 19;
constexpr std::int64_t small_power = 27;
constexpr int digits_per_limb_step = 19;

// The text taken apart: its sign, the digits before and after its decimal
// point, and the value of its exponent.
struct Decimal {
  bool negative = false;
  std::string_view integer_part;
  std::string_view fraction_part;
  std::int64_t exponent = 0;
};

// Where a run of digits stands in the text, as the grammar meets them.
class DigitRun {
 public:
  void take(std::size_t at) {
    if (count_++ == 0) from_ = at;
  }
  std::string_view in(std::string_view text) const { return text.substr(from_, count_); }

 private:
  std::size_t from_ = 0;
  std::size_t count_ = 0;
};

// Follows the number's grammar; false when `text` is anything else.
bool split(std::string_view text, Decimal& decimal) {
  DecimalState state = DecimalState::start;
  DigitRun integer_digits;
  DigitRun fraction_digits;
  bool negative_exponent = false;
  std::int64_t exponent = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char ch = text[at];
    state = next_state(state, ch);
    switch (state) {
      case DecimalState::stop: return false;
      case DecimalState::sign: decimal.negative = ch == '-'; break;
      case DecimalState::integer_digit: integer_digits.take(at); break;
      case DecimalState::fraction_digit: fraction_digits.take(at); break;
      case DecimalState::exponent_sign: negative_exponent = ch == '-'; break;
      case DecimalState::exponent_digit: exponent = std::min(exponent * 10 + (ch - '0'), exponent_limit); break;
      case DecimalState::start:
      case DecimalState::point_after_digits:
      case DecimalState::point_without_digits:
      case DecimalState::exponent_mark: break;  // nothing to note
    }
  }
  decimal.integer_part = integer_digits.in(text);
  decimal.fraction_part = fraction_digits.in(text);
  decimal.exponent = negative_exponent ? -exponent : exponent;
  return is_complete(state);
}

// The significant digits of a number, which may run across its decimal
// point, and the power of ten of the last one.
class Digits {
 public:
  explicit Digits(const Decimal& decimal) : integer_(decimal.integer_part), fraction_(decimal.fraction_part) {
    first_ = 0;
    while (first_ < size() && at(first_) == '0') ++first_;
    last_ = size();
    while (last_ > first_ && at(last_ - 1) == '0') --last_;
    exponent_ =
        decimal.exponent - static_cast<std::int64_t>(fraction_.size()) + static_cast<std::int64_t>(size() - last_);
  }

  std::int64_t count() const { return static_cast<std::int64_t>(last_ - first_); }
  std::int64_t exponent() const { return exponent_; }
  char digit(std::int64_t i) const { return at(first_ + static_cast<std::size_t>(i)); }

 private:
  std::size_t size() const { return integer_.size() + fraction_.size(); }
  char at(std::size_t i) const { return i < integer_.size() ? integer_[i] : fraction_[i - integer_.size()]; }

  std::string_view integer_;
  std::string_view fraction_;
  std::size_t first_ = 0;
  std::size_t last_ = 0;
  std::int64_t exponent_ = 0;
};

std::uint64_t power_of_ten(int count) {
  std::uint64_t power = 1;
  for (int i = 0; i < count; ++i) power *= 10;
  return power;
}

// digits [from, to) as a whole number.
BigUnsigned whole_number(const Digits& digits, std::int64_t from, std::int64_t to) {
  BigUnsigned value;
  while (from < to) {
    const int step = static_cast<int>(std::min<std::int64_t>(digits_per_limb_step, to - from));
    std::uint64_t chunk = 0;
    for (int i = 0; i < step; ++i) chunk = chunk * 10 + static_cast<std::uint64_t>(digits.digit(from + i) - '0');
    value.multiply_add(power_of_ten(step), chunk);
    from += step;
  }
  return value;
}

std::uint64_t small_power_of_five(std::int64_t count) {
  std::uint64_t power = 1;
  for (std::int64_t i = 0; i < count; ++i) power *= 5;
  return power;
}

Extended exactly(u128 value, int exponent) { return Extended::nearest(false, value, exponent, false); }

// D * 10^k for D below 2^64 and |k| up to 27: D * 5^k is exact in 128 bits,
// and D / 5^-k is one rounded division, scaled by a power of two that
// leaves it exact (it stays far above the subnormals).
Extended small_magnitude(std::uint64_t d, std::int64_t k) {
  if (k >= 0) return exactly(u128{d} * small_power_of_five(k), static_cast<int>(k));
  return exactly(d, 0) / exactly(small_power_of_five(-k), 0) * exactly(1, static_cast<int>(k));
}

// D * 10^k = D * 5^k * 2^k for k >= 0.
Extended large_magnitude(BigUnsigned d, std::int64_t k) {
  d.multiply_by_power_of_five(k);
  constexpr std::int64_t top_bits = 128;
  const std::int64_t dropped = std::max<std::int64_t>(0, d.bit_length() - top_bits);
  const bool inexact = d.shift_right(dropped);
  return Extended::nearest(false, d.low_128(), static_cast<int>(k + dropped), inexact);
}

// D * 10^k = D / 5^j * 2^-j for j = -k > 0: a quotient of 67 or 68 bits,
// D * 2^s / 5^j, by long division, and whether it leaves a remainder.
Extended small_fraction(BigUnsigned d, std::int64_t j) {
  BigUnsigned divisor(1);
  divisor.multiply_by_power_of_five(j);
  constexpr int quotient_bits = 68;
  const std::int64_t scale = quotient_bits - 1 + divisor.bit_length() - d.bit_length();
  if (scale >= 0) {
    d.shift_left(scale);
  } else {
    divisor.shift_left(-scale);
  }
  divisor.shift_left(quotient_bits - 1);
  u128 quotient = 0;
  for (int bit = quotient_bits - 1; bit >= 0; --bit) {
    if (d >= divisor) {
      d.subtract(divisor);
      quotient |= u128{1} << bit;
    }
    divisor.shift_right(1);
  }
  return Extended::nearest(false, quotient, static_cast<int>(-scale - j), !d.is_zero());
}

Extended magnitude(const Digits& digits) {
  const std::int64_t count = digits.count();
  if (count == 0) return Extended{};
  if (count - 1 + digits.exponent() >= overflow_decimal_exponent) {
    return Extended::from_bits(parts::signed_infinity(false));
  }
  if (count + digits.exponent() <= underflow_decimal_exponent) return Extended{};
  if (count <= small_digit_count && digits.exponent() >= -small_power && digits.exponent() <= small_power) {
    return small_magnitude(static_cast<std::uint64_t>(whole_number(digits, 0, count).low_128()), digits.exponent());
  }
  BigUnsigned d;
  std::int64_t k = digits.exponent();
  if (count > kept_digits) {
    d = whole_number(digits, 0, kept_digits);
    d.multiply_add(10, 1);  // the digits left out are not all zero
    k += count - kept_digits - 1;
  } else {
    d = whole_number(digits, 0, count);
  }
  return k >= 0 ? large_magnitude(std::move(d), k) : small_fraction(std::move(d), -k);
}

}  // namespace

std::optional<Extended> decimal_to_extended(std::string_view text) {
  Decimal decimal;
  if (!split(text, decimal)) return std::nullopt;
  const Extended value = magnitude(Digits(decimal));
  return decimal.negative ? -value : value;
}

}  // namespace extended
