#pragma once

// Helpers for checking Extended against independent references: exact
// decimal expansions built with base-10^9 integers (so that a correctly
// rounding reader such as strtold can round them), and random operands
// that reach every corner of the format.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extended/extended.hpp"

namespace extended_reference {

using extended::Extended;
using extended::u128;

// A nonnegative integer in base 10^9, least significant limb first.
class DecimalInteger {
 public:
  explicit DecimalInteger(u128 value);

  void multiply(std::uint32_t factor);
  void multiply(const DecimalInteger& factor);
  // Multiplies by base^count for a base of 2 or 5.
  void multiply_by_power(std::uint32_t base, std::int64_t count);
  std::string digits() const;

 private:
  void trim();
  std::vector<std::uint32_t> limbs_;
};

// The exact decimal text of value * 2^exponent: digits, then an exponent
// when the value is not a whole number. With `scientific`, a decimal point
// follows the first digit and the exponent is moved to match.
std::string exact_decimal(DecimalInteger value, std::int64_t exponent, bool scientific);

// The exact decimal text of a finite Extended: a sign, then as above.
std::string exact_decimal(Extended x, bool scientific);

// `text` from exact_decimal made a little larger or smaller in magnitude by
// a digit far beyond its last one.
std::string nudged_up(const std::string& text);
std::string nudged_down(const std::string& text);

// A whole number's digits one larger or one smaller (not below zero).
std::string plus_one(std::string digits);
std::string minus_one(std::string digits);

Extended from_fields(bool negative, int biased_exponent, std::uint64_t significand);

// Random operands: each call draws one of many kinds, from wholly random
// bits to subnormals, values next to the overflow, special values and
// encodings the x87 unit does not support.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  std::uint64_t bits64() { return random_(); }
  std::uint64_t below(std::uint64_t limit) { return random_() % limit; }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

  Extended any();
  // A second operand for `a`: often close to it in exponent or value, so
  // that sums cancel and results fall on or next to rounding ties.
  Extended partner(Extended a);
  // Values in and around the range of float, ties between floats included.
  Extended near_floats();
  float any_float();

 private:
  std::uint64_t significand();
  Extended special();
  std::mt19937_64 random_;
};

}  // namespace extended_reference
