#pragma once

// The fields of a float (IEEE single precision) and the float taken apart
// into them and put back together, for the code that works on a float's
// bits: the conversions between float and Extended, the number writer and
// formula d's power.
//
// A float is 32 bits: the sign (bit 31), an 8-bit biased exponent (bits 23
// to 30) and a 23-bit fraction (bits 0 to 22).

#include <cstdint>

#include "extended/bits.hpp"

namespace extended::float_fields {

constexpr int fraction_bits = 23;
constexpr int precision = fraction_bits + 1;  // with the implicit integer bit
constexpr std::uint32_t fraction_mask = (std::uint32_t{1} << fraction_bits) - 1;
constexpr std::uint32_t integer_bit = std::uint32_t{1} << fraction_bits;  // implicit in the encoding
constexpr std::uint32_t max_biased_exponent = 0xFF;                       // infinities and NaNs
constexpr int sign_shift = 31;
constexpr int exponent_bias = 127;

// A normal float is (integer_bit | fraction) * 2^(e - exponent_offset) for
// its biased exponent e; a subnormal one fraction * 2^min_exponent.
constexpr int exponent_offset = exponent_bias + fraction_bits;
constexpr int min_exponent = 1 - exponent_offset;

struct FloatFields {
  bool negative;
  std::uint32_t biased_exponent;
  std::uint32_t fraction;

  bool is_nan() const { return biased_exponent == max_biased_exponent && fraction != 0; }
  bool is_infinite() const { return biased_exponent == max_biased_exponent && fraction == 0; }
  bool is_zero() const { return biased_exponent == 0 && fraction == 0; }

  // A finite float's magnitude is exactly significand() * 2^exponent().
  std::uint32_t significand() const { return biased_exponent == 0 ? fraction : fraction | integer_bit; }
  int exponent() const {
    return biased_exponent == 0 ? min_exponent : static_cast<int>(biased_exponent) - exponent_offset;
  }
};

inline FloatFields take_apart(float value) {
  const auto bits = copy_bits<std::uint32_t>(value);
  return {(bits >> sign_shift) != 0, (bits >> fraction_bits) & max_biased_exponent, bits & fraction_mask};
}

// The float with these fields; only the low 23 bits of `fraction` count.
inline float put_together(bool negative, std::uint32_t biased_exponent, std::uint32_t fraction) {
  const std::uint32_t sign = negative ? std::uint32_t{1} << sign_shift : 0;
  return copy_bits<float>(sign | (biased_exponent << fraction_bits) | (fraction & fraction_mask));
}

// A float of at least 2^24 is a whole number; this is it as an integer
// (the largest float is below 2^128).
inline u128 whole_number(float at_least_countable) {
  const FloatFields fields = take_apart(at_least_countable);
  return u128{fields.significand()} << fields.exponent();
}

}  // namespace extended::float_fields
