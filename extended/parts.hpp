#pragma once

// The fields of an Extended taken apart, for the code that computes with
// them: the arithmetic, the decimal reader and the power.

#include <bit>
#include <cstdint>

#include "extended/bits.hpp"
#include "extended/extended.hpp"

namespace extended::parts {

constexpr int significand_bits = 64;
constexpr std::uint64_t integer_bit = std::uint64_t{1} << (significand_bits - 1);
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
constexpr std::uint16_t exponent_mask = 0x7FFF;
constexpr std::uint16_t sign_mask = 0x8000;
constexpr int max_biased_exponent = 0x7FFF;  // infinities and NaNs

// A normal number is m * 2^(e - exponent_offset) for its biased exponent e;
// a subnormal one m * 2^min_exponent.
constexpr int exponent_bias = 16383;
constexpr int exponent_offset = exponent_bias + significand_bits - 1;
constexpr int min_exponent = 1 - exponent_offset;

enum class Kind { zero, finite, infinite, nan, unsupported };

// A finite nonzero value is significand * 2^exponent with the significand's
// top bit set, subnormals included.
struct Parts {
  Kind kind;
  bool negative;
  int exponent;
  std::uint64_t significand;
};

constexpr Parts take_apart(Extended::Bits bits) {
  const bool negative = (bits.sign_exponent & sign_mask) != 0;
  const int biased = bits.sign_exponent & exponent_mask;
  const std::uint64_t m = bits.significand;
  if (biased == 0) {
    if (m == 0) return {Kind::zero, negative, 0, 0};
    const int shift = std::countl_zero(m);
    return {Kind::finite, negative, min_exponent - shift, m << shift};
  }
  if ((m & integer_bit) == 0) return {Kind::unsupported, negative, 0, m};
  if (biased == max_biased_exponent) {
    return {(m << 1) == 0 ? Kind::infinite : Kind::nan, negative, 0, m};
  }
  return {Kind::finite, negative, biased - exponent_offset, m};
}

constexpr Extended::Bits signed_zero(bool negative) { return {0, negative ? sign_mask : std::uint16_t{0}}; }

constexpr Extended::Bits signed_infinity(bool negative) {
  return {integer_bit, static_cast<std::uint16_t>(max_biased_exponent | (negative ? sign_mask : 0))};
}

}  // namespace extended::parts
