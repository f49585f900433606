/*
 * Produces exact decimal texts of Extended values, and random operands that crowd the format's
 * edges. For a text, the significand becomes a base 10^9 integer, the power of two is multiplied
 * in as twos, or as fives with a matching power of ten, and the limbs are printed without
 * rounding. The nudging functions edit such a text to land just beside the value. Operands takes
 * its choices from one generator, so adding or removing a draw changes the operands that follow.
 */
#include "tests/extended/reference.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace extended_reference {

namespace {

constexpr std::uint32_t limb_base = 1'000'000'000;
constexpr int limb_digits = 9;

// The largest powers of two and five whose products with a limb, plus a
// carry, stay below 2^64.
constexpr std::uint32_t largest_power_of_two = 1u << 31;
constexpr int largest_power_of_two_count = 31;
constexpr std::uint32_t largest_power_of_five = 1'220'703'125;  // 5^13
constexpr int largest_power_of_five_count = 13;

constexpr int exponent_bias = 16383;
// Read as a whole number, the significand is 2^63 times its usual value, so an Extended is
// significand * 2^(field - 16446). For 1 that is 2^63 * 2^(16383 - 16446) = 1.
constexpr int exponent_offset = exponent_bias + 63;
constexpr int max_finite_biased = 0x7FFE;
constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

std::uint32_t small_power(std::uint32_t base, int count) {
  std::uint32_t power = 1;
  for (int i = 0; i < count; ++i) power *= base;
  return power;
}

// The bits of a float, built from its fields.
float float_from_bits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// Zero leaves no limbs at all, the form that trim() also restores. 2^64 - 1 = 18446744073709551615
// gives the limbs 709551615, 446744073 and 18.
DecimalInteger::DecimalInteger(u128 value) {
  while (value != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(value % limb_base));
    value /= limb_base;
  }
}

// digits() prints the last limb without padding, so a zero limb left there would put a stray 0
// before the number.
void DecimalInteger::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

void DecimalInteger::multiply(std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : limbs_) {
    const std::uint64_t wide = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(wide % limb_base);
    carry = wide / limb_base;
  }
  // The carry left over can be as large as the factor less one, which for 2^31 is more than one
  // limb holds, so this may add two limbs.
  while (carry != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(carry % limb_base));
    carry /= limb_base;
  }
  trim();
}

void DecimalInteger::multiply(const DecimalInteger& factor) {
  // The result is built apart because limbs_ is read until the last row; this also lets a number
  // be multiplied by itself.
  std::vector<std::uint32_t> product(limbs_.size() + factor.limbs_.size() + 1, 0);
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < factor.limbs_.size(); ++j) {
      // The sum is at most (10^9 - 1)^2 + 2 * (10^9 - 1) = 10^18 - 1, so it fits in 64 bits and
      // the carry stays below 10^9.
      const std::uint64_t wide = product[i + j] + std::uint64_t{limbs_[i]} * factor.limbs_[j] + carry;
      product[i + j] = static_cast<std::uint32_t>(wide % limb_base);
      carry = wide / limb_base;
    }
    for (std::size_t k = i + factor.limbs_.size(); carry != 0; ++k) {
      const std::uint64_t wide = product[k] + carry;
      product[k] = static_cast<std::uint32_t>(wide % limb_base);
      carry = wide / limb_base;
    }
  }
  limbs_ = std::move(product);
  trim();
}

void DecimalInteger::multiply_by_power(std::uint32_t base, std::int64_t count) {
  // A base other than 2 is stepped as 5. For 5^63 the loop multiplies four times by 5^13 and the
  // last line by 5^11; a count of 0 multiplies by 1.
  const bool two = base == 2;
  const std::uint32_t step = two ? largest_power_of_two : largest_power_of_five;
  const int step_count = two ? largest_power_of_two_count : largest_power_of_five_count;
  for (; count >= step_count; count -= step_count) multiply(step);
  multiply(small_power(base, static_cast<int>(count)));
}

std::string DecimalInteger::digits() const {
  if (limbs_.empty()) return "0";
  std::string text = std::to_string(limbs_.back());
  for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(limbs_[i]);
    // Lower limbs need their leading zeros: 5 * 10^9 + 7 has the limbs 7 and 5 and must read
    // 5000000007, not 57.
    text.append(static_cast<std::size_t>(limb_digits) - limb.size(), '0');
    text += limb;
  }
  return text;
}

std::string exact_decimal(DecimalInteger value, std::int64_t exponent, bool scientific) {
  // value * 2^-k = value * 5^k * 10^-k
  std::int64_t decimal_exponent = 0;
  if (exponent >= 0) {
    value.multiply_by_power(2, exponent);
  } else {
    // 3 * 2^-1 becomes 3 * 5 = 15 with the decimal exponent -1, so the text is 15e-1, or 1.5e0
    // when scientific.
    value.multiply_by_power(5, -exponent);
    decimal_exponent = exponent;
  }
  const std::string digits = value.digits();
  if (scientific && digits.size() > 1) {
    const auto moved = static_cast<std::int64_t>(digits.size()) - 1;
    return digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(decimal_exponent + moved);
  }
  if (decimal_exponent == 0) return digits;
  return digits + "e" + std::to_string(decimal_exponent);
}

std::string exact_decimal(Extended x, bool scientific) {
  const Extended::Bits bits = x.bits();
  const int biased = bits.sign_exponent & 0x7FFF;
  // Field 0 has the scale of field 1. The field 0x7FFF would be read as an ordinary exponent, so
  // the caller must keep infinities and NaNs out.
  const std::int64_t exponent = (biased == 0 ? 1 : biased) - exponent_offset;
  const std::string sign = x.signbit() ? "-" : "";
  return sign + exact_decimal(DecimalInteger(bits.significand), exponent, scientific);
}

std::string nudged_up(const std::string& text) {
  const std::size_t mark = std::min(text.find('e'), text.size());
  const bool has_point = text.find('.') < mark;
  // Without a point the new digits would multiply the value: 15e-1 must become 15.0000000001e-1.
  return text.substr(0, mark) + (has_point ? "" : ".") + "0000000001" + text.substr(mark);
}

// 20 becomes 19 and then 19.9999999999. The sign is skipped, so the change is in magnitude. The
// value must not be zero: with nothing to borrow from, its digits would turn to 9.
std::string nudged_down(const std::string& text) {
  const std::size_t mark = std::min(text.find('e'), text.size());
  std::string mantissa = text.substr(0, mark);
  // Subtract one unit of the last digit, borrowing across the point.
  for (std::size_t i = mantissa.size(); i-- > 0;) {
    if (mantissa[i] == '.' || mantissa[i] == '-') continue;
    if (mantissa[i] != '0') {
      --mantissa[i];
      break;
    }
    mantissa[i] = '9';
  }
  const bool has_point = mantissa.find('.') != std::string::npos;
  return mantissa + (has_point ? "" : ".") + "9999999999" + text.substr(mark);
}

std::string plus_one(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

std::string minus_one(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '0') {
      --digits[i];
      return digits;
    }
    digits[i] = '9';
  }
  return "0";
}

Extended from_fields(bool negative, int biased_exponent, std::uint64_t significand) {
  const auto sign = static_cast<std::uint16_t>(negative ? 0x8000 : 0);
  // The mask keeps the exponent out of the sign bit. The significand goes in as it is, so
  // unsupported encodings can be made on purpose.
  return Extended::from_bits({significand, static_cast<std::uint16_t>(sign | (biased_exponent & 0x7FFF))});
}

std::uint64_t Operands::significand() {
  switch (below(4)) {
    case 0: {  // a few bits set below the top one: sums and products tie often
      std::uint64_t m = integer_bit;
      const auto extra = below(4);
      for (std::uint64_t i = 0; i < extra; ++i) m |= std::uint64_t{1} << below(63);
      return m;
    }
    case 1: {  // a run of ones from the top
      const auto ones = 1 + below(64);
      return ones == 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> ones);
    }
    default: return bits64() | integer_bit;
  }
}

Extended Operands::special() {
  const bool negative = chance(50);
  switch (below(9)) {
    case 0: return from_fields(negative, 0, 0);                                                // zero
    case 1: return from_fields(negative, 0x7FFF, integer_bit);                                 // infinity
    case 2: return from_fields(negative, 0x7FFF, integer_bit | quiet_bit | (bits64() >> 2));   // quiet NaN
    // The shift by 2 leaves the quiet bit clear, and the forced low bit keeps the fraction from
    // being zero, which would make this an infinity.
    case 3: return from_fields(negative, 0x7FFF, integer_bit | ((bits64() >> 2) | 1));         // signalling NaN
    case 4: return from_fields(true, 0x7FFF, integer_bit | quiet_bit);                         // the unit's own NaN
    case 5: return from_fields(negative, 0, integer_bit | bits64());                           // pseudo-denormal
    case 6: return from_fields(negative, static_cast<int>(1 + below(0x7FFE)), bits64() >> 1);  // unnormal
    case 7: return from_fields(negative, 0x7FFF, bits64() >> 1);                  // pseudo-NaN or -infinity
    default: return from_fields(negative, max_finite_biased, ~std::uint64_t{0});  // the largest value
  }
}

float Operands::any_float() {
  const auto bits = static_cast<std::uint32_t>(bits64());
  if (chance(70)) return float_from_bits(bits);
  // Mostly moderate magnitudes, where formulas work.
  const std::uint32_t exponent = 127 - 30 + static_cast<std::uint32_t>(below(60));
  return float_from_bits((bits & 0x807FFFFFu) | (exponent << 23));
}

Extended Operands::any() {
  const bool negative = chance(50);
  const auto kind = below(100);
  if (kind < 15) return Extended::from_bits({bits64(), static_cast<std::uint16_t>(bits64())});
  if (kind < 35) return from_fields(negative, exponent_bias - 100 + static_cast<int>(below(200)), significand());
  // The significand has bit 63 set before the shift of 1 to 63, so it ends up a true subnormal and
  // not zero.
  if (kind < 45) return from_fields(negative, 0, significand() >> (1 + below(63)));
  if (kind < 53) return from_fields(negative, 1 + static_cast<int>(below(80)), significand());
  if (kind < 61) return from_fields(negative, max_finite_biased - static_cast<int>(below(80)), significand());
  if (kind < 69) return special();
  if (kind < 80) return Extended(any_float());
  if (kind < 90) return from_fields(negative, static_cast<int>(1 + below(max_finite_biased)), significand());
  return Extended(static_cast<int>(bits64() % 2001) - 1000);
}

Extended Operands::partner(Extended a) {
  const Extended::Bits bits = a.bits();
  const int biased = bits.sign_exponent & 0x7FFF;
  const bool negative = chance(50);
  const auto kind = below(100);
  if (kind < 30 || biased == 0x7FFF) return any();
  if (kind < 50) {  // close in exponent: sums cancel or align
    // The fields differ by at most 70, more than the 64 bits of a significand, so the operands
    // range from aligned to not overlapping. At field 0 the integer bit is shifted out, which
    // gives a subnormal and not a pseudo-denormal.
    const int shifted = std::clamp(biased - 70 + static_cast<int>(below(141)), 0, max_finite_biased);
    return from_fields(negative, shifted, shifted == 0 ? significand() >> 1 : significand());
  }
  if (kind < 62 && biased > 0 && bits.significand != 0) {
    // The lowest set bit of the partner falls just below the lowest bit of
    // a: the exact sum lies halfway between two values, or next to it.
    const std::uint64_t m = significand() | 1;
    const int shift = static_cast<int>(below(64));
    const int lower = biased - 1 - shift;
    if (lower >= 1) return from_fields(negative, lower, (m >> shift) | integer_bit);
    return any();
  }
  if (kind < 74) {  // nearly the same magnitude
    // The offset runs from -2 to 2. From 0x8000000000000000 a step down would clear the integer
    // bit, and from all ones a step up would wrap to 0; a normal value then keeps a's own
    // significand.
    const std::uint64_t m = bits.significand + below(5) - 2;
    const bool keeps_integer_bit = biased == 0 || (m & integer_bit) != 0;
    return from_fields(negative, biased, keeps_integer_bit ? m : bits.significand);
  }
  if (kind < 86) {
    // A factor whose significand completes a's odd part to 65 or 66 bits:
    // the exact product lies halfway, or a quarter from it.
    const std::uint64_t m = bits.significand;
    if (m == 0) return any();
    const int a_bits = 64 - std::countr_zero(m);
    const int wanted = std::max(1, 66 - a_bits - static_cast<int>(below(2)));
    // When a's significand has just its top bit set, a_bits is 1 and wanted is 65 or 64; 65 bits
    // do not fit in a significand.
    if (wanted > 64) return any();
    const std::uint64_t odd = ((bits64() | 1) & (wanted == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << wanted) - 1)) |
                              (std::uint64_t{1} << (wanted - 1));
    const int exponent = exponent_bias - 40 + static_cast<int>(below(80));
    return from_fields(negative, exponent, odd << (64 - wanted));
  }
  // A power of two that moves the result to the edge of the subnormals or
  // of the overflow.
  const int target =
      chance(50) ? static_cast<int>(below(140)) - 70 : max_finite_biased - 70 + static_cast<int>(below(75));
  // A product's field is biased + exponent - bias, so as a factor this aims at target. The
  // mirrored exponent, 2 * bias - exponent, is the reciprocal and does the same as a divisor. The
  // clamps keep both normal, so a distant target may be missed.
  const int exponent = std::clamp(target - biased + exponent_bias, 1, max_finite_biased);
  return from_fields(negative, chance(50) ? exponent : std::clamp(2 * exponent_bias - exponent, 1, max_finite_biased),
                     integer_bit);
}

Extended Operands::near_floats() {
  const bool negative = chance(50);
  const auto kind = below(4);
  if (kind == 0) return any();
  if (kind == 1) return from_fields(negative, exponent_bias - 160 + static_cast<int>(below(300)), significand());
  // A float with half of its last place added, plus or minus a little.
  const float f = any_float();
  const Extended::Bits bits = Extended(f).bits();
  const int biased = bits.sign_exponent & 0x7FFF;
  if (biased == 0 || biased == 0x7FFF) return any();
  // The float's last place in the significand: bit 40 for normal floats,
  // higher for subnormal ones.
  const int float_exponent = biased - exponent_bias;
  // The smallest float, 2^-149, gives 40 + 23 = 63: its last place is its leading bit, and half of
  // that is bit 62.
  const int last_place = 40 + std::max(0, -126 - float_exponent);
  if (last_place > 63) return any();
  std::uint64_t m = bits.significand | (std::uint64_t{1} << (last_place - 1));
  // Adding all ones subtracts 1 modulo 2^64. The half-place bit is set with zeros below it, so
  // neither step reaches the integer bit.
  if (kind == 3) m += below(2) == 0 ? 1 : ~std::uint64_t{0};  // just off the tie
  return from_fields(negative, biased, m | integer_bit);
}

}  // namespace extended_reference
