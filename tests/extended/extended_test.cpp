// Extended's documented edge cases, written out by hand: they hold on every
// platform, whatever its long double is.

#include "extended/extended.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "extended/bits.hpp"

namespace {

using extended::Extended;
using extended::u128;

// An Extended from its 16-bit sign and exponent field and its significand.
Extended x(std::uint16_t sign_exponent, std::uint64_t significand) {
  // The pair goes in significand first, the reverse of the order here. This function checks
  // nothing, so the tables can also spell encodings such as the unnormal 3fff:4000000000000000.
  return Extended::from_bits({significand, sign_exponent});
}

// Tests compare this text instead of the values, because == calls -0 and +0 equal and a NaN
// unequal to itself. As text, the two zeros differ, a NaN matches itself down to its payload, and
// a failure prints the bits.
std::string hex(Extended value) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", value.bits().sign_exponent,
                static_cast<unsigned long long>(value.bits().significand));
  return text;
}

std::uint32_t float_bits(float value) { return extended::copy_bits<std::uint32_t>(value); }

float float_from_bits(std::uint32_t bits) { return extended::copy_bits<float>(bits); }

// Bit 63 is the integer bit, which this format stores, so a significand of top alone is 1.0, top |
// (top >> 1) is 1.5, and top | 1 is the next value above 1.
constexpr std::uint64_t top = std::uint64_t{1} << 63;
// The exponent field 0x3FFF stands for 2^0. These constants are initialised in the order written,
// so they must stay above the tables that copy them.
const Extended one = x(0x3FFF, top);
const Extended half = x(0x3FFE, top);
// Half the last place of 1, whose lowest significand bit is worth 2^-63, so adding it to 1 makes
// an exact tie.
const Extended two_to_minus_64 = x(0x3FFF - 64, top);
const Extended largest = x(0x7FFE, ~std::uint64_t{0});
const Extended smallest_normal = x(0x0001, top);
// Field 0 has the same scale as field 1, so the lone low bit is worth 2^(1 - 16383 - 63) =
// 2^-16445.
const Extended smallest_subnormal = x(0x0000, 1);
const Extended infinity = x(0x7FFF, top);
const Extended default_nan = x(0xFFFF, top | (top >> 1));

enum class Op { add, subtract, multiply, divide };

struct ArithmeticCase {
  const char* what;
  Op op;
  Extended a;
  Extended b;
  Extended expected;
};

Extended apply(Op op, Extended a, Extended b) {
  switch (op) {
    case Op::add: return a + b;
    case Op::subtract: return a - b;
    case Op::multiply: return a * b;
    case Op::divide: return a / b;
  }
  return {};
}

// 1 + 2^-64 lies halfway between the significands top and top | 1 and goes to top, whose low bit
// is 0; starting from top | 1, the even neighbour is top | 2. The last place of the largest value
// is 2^(16383 - 63) = 2^16320, hence the exponent 16320 - 1 for half of it. Among the NaN rows,
// 0xB000000000000000 has bit 62 clear, so it is the signalling one.
const ArithmeticCase arithmetic_cases[] = {
    {"a tie stays on the even value", Op::add, one, two_to_minus_64, one},
    {"a tie goes up to the even value", Op::add, x(0x3FFF, top | 1), two_to_minus_64, x(0x3FFF, top | 2)},
    {"just above a tie goes up", Op::add, one, x(0x3FFF - 64, top | 1), x(0x3FFF, top | 1)},
    {"a tie below 1 rounds to 1", Op::subtract, one, x(0x3FFF - 65, top), one},
    {"an exact difference is +0", Op::subtract, x(0x3FFF, top | (top >> 1)), x(0x3FFF, top | (top >> 1)), x(0, 0)},
    {"-0 + -0 is -0", Op::add, x(0x8000, 0), x(0x8000, 0), x(0x8000, 0)},
    {"-0 - 0 is -0", Op::subtract, x(0x8000, 0), x(0, 0), x(0x8000, 0)},
    {"0 + -0 is +0", Op::add, x(0, 0), x(0x8000, 0), x(0, 0)},
    {"the largest doubled overflows", Op::add, largest, largest, infinity},
    {"half a place above the largest ties away to infinity", Op::add, largest, x(16320 - 1 + 16383, top), infinity},
    {"half the smallest subnormal ties to 0", Op::multiply, smallest_subnormal, half, x(0, 0)},
    {"one and a half subnormals tie to two", Op::multiply, x(0, 3), half, x(0, 2)},
    {"underflow is gradual", Op::subtract, smallest_normal, smallest_subnormal, x(0, ~std::uint64_t{0} >> 1)},
    {"the smallest normal halved is exact", Op::divide, smallest_normal, x(0x4000, top), x(0, top >> 1)},
    {"one third", Op::divide, one, x(0x4000, top | (top >> 1)), x(0x3FFD, 0xAAAAAAAAAAAAAAAB)},
    {"infinity minus infinity is the default NaN", Op::subtract, infinity, infinity, default_nan},
    {"zero times infinity is the default NaN", Op::multiply, x(0, 0), infinity, default_nan},
    {"zero divided by zero is the default NaN", Op::divide, x(0x8000, 0), x(0, 0), default_nan},
    {"infinity divided by infinity is the default NaN", Op::divide, infinity, x(0xFFFF, top), default_nan},
    {"one divided by -0 is -infinity", Op::divide, one, x(0x8000, 0), x(0xFFFF, top)},
    {"a signalling NaN comes out quiet", Op::add, one, x(0x7FFF, top | 0x2000000000000000),
     x(0x7FFF, top | 0x6000000000000000)},
    {"a subtracted NaN keeps its sign", Op::subtract, one, x(0xFFFF, 0xC000000000000001),
     x(0xFFFF, 0xC000000000000001)},
    {"of two quiet NaNs the larger significand wins", Op::multiply, x(0x7FFF, 0xC000000000000001),
     x(0xFFFF, 0xC000000000000002), x(0xFFFF, 0xC000000000000002)},
    {"a quiet NaN wins over a signalling one", Op::add, x(0x7FFF, 0xB000000000000000), x(0xFFFF, 0xC000000000000000),
     x(0xFFFF, 0xC000000000000000)},
    {"an unnormal operand is invalid", Op::add, x(0x3FFF, top >> 1), one, default_nan},
};

TEST(Extended, ArithmeticRoundsOnceToNearestEven) {
  for (const ArithmeticCase& c : arithmetic_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(apply(c.op, c.a, c.b)), hex(c.expected));
  }
}

// The operators themselves are under test here, so bits are not compared: -0 equals +0, and of two
// negative values the one with the larger magnitude is less. A NaN is unordered, which makes ==
// false even against itself.
TEST(Extended, ComparesAsNumbers) {
  EXPECT_TRUE(x(0x8000, 0) == x(0, 0));
  EXPECT_TRUE(x(0xBFFF, top) < one);
  EXPECT_TRUE(smallest_subnormal < smallest_normal);
  EXPECT_TRUE(largest < infinity);
  EXPECT_FALSE(default_nan == default_nan);
  EXPECT_EQ(default_nan <=> one, std::partial_ordering::unordered);
  EXPECT_TRUE(x(0xC000, top) < x(0xBFFF, top));  // -2 < -1
}

struct ToFloatCase {
  const char* what;
  Extended value;
  std::uint32_t expected;
};

// A float keeps 24 significant bits, top down to top >> 23, so top >> 24 is half its last place.
// The largest float has the upper 24 bits set; ~0 << 39 adds a 25th, the midpoint to 2^128. The
// smallest float subnormal is 2^-149, which makes 2^-150 the tie with zero. Rounding through
// double first would drop the low 1 of the "just above" rows and turn them into ties.
const ToFloatCase to_float_cases[] = {
    {"a tie stays on the even float", x(0x3FFF, top | (top >> 24)), 0x3F800000},
    {"a tie goes up to the even float", x(0x3FFF, top | (top >> 23) | (top >> 24)), 0x3F800002},
    {"just above a tie goes up", x(0x3FFF, top | (top >> 24) | 1), 0x3F800001},
    {"half a place above the largest float overflows", x(0x3FFF + 127, ~std::uint64_t{0} << 39), 0x7F800000},
    {"just below that stays the largest float", x(0x3FFF + 127, (~std::uint64_t{0} << 39) - 1), 0x7F7FFFFF},
    {"half the smallest float subnormal ties to 0", x(0x3FFF - 150, top), 0x00000000},
    {"just above that is the smallest float subnormal", x(0x3FFF - 150, top | 1), 0x00000001},
    {"one and a half float subnormals tie to two", x(0x3FFF - 149, top | (top >> 1)), 0x00000002},
    {"an extended subnormal is a float zero with its sign", x(0x8000, 1), 0x80000000},
    {"a NaN keeps its sign and the top of its significand", x(0xFFFF, 0xE000000000000000), 0xFFE00000},
    {"infinity", x(0xFFFF, top), 0xFF800000},
};

TEST(Extended, ToFloatRoundsOnce) {
  for (const ToFloatCase& c : to_float_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(float_bits(static_cast<float>(c.value)), c.expected);
  }
}

TEST(Extended, FromFloatAndIntIsExact) {
  EXPECT_EQ(hex(Extended(1.0f)), hex(one));
  EXPECT_EQ(hex(Extended(-0.0f)), hex(x(0x8000, 0)));
  EXPECT_EQ(hex(Extended(float_from_bits(1))), hex(x(0x3FFF - 149, top)));  // the smallest float subnormal
  EXPECT_EQ(hex(Extended(FLT_MAX)), hex(x(0x3FFF + 127, ~std::uint64_t{0} << 40)));
  // A signalling NaN is loaded quiet, its payload kept.
  EXPECT_EQ(hex(Extended(float_from_bits(0x7F800001))), hex(x(0x7FFF, 0xC000010000000000)));
  // The magnitude of the most negative int does not fit in an int, so it cannot come from plain
  // negation. For 2^31 the field is 0x3FFF + 31 = 0x401E, with the sign bit added.
  EXPECT_EQ(hex(Extended(std::numeric_limits<int>::min())), hex(x(0xC01E, top)));
  EXPECT_EQ(hex(Extended(-3)), hex(x(0xC000, top | (top >> 1))));
}

struct DecimalCase {
  const char* text;
  // Empty means that the text is refused. A number out of range still counts as read and gives
  // infinity or a signed zero.
  std::optional<Extended> expected;
};

const std::string one_plus_half_place = "1.0000000000000000000542101086242752217003726400434970855712890625";

// 0.1 is 1.6 * 2^-4, so the field is 0x3FFF - 4, and the repeating C is rounded up to D at the
// end. The longest exponents do not fit in 64 bits, yet the digits must still decide: 1 gives
// infinity and 0 gives zero.
const DecimalCase decimal_cases[] = {
    {"0.1", x(0x3FFB, 0xCCCCCCCCCCCCCCCD)},
    {"-2.5e1", x(0xC003, 0xC800000000000000)},
    {"1.", one},
    {".5", half},
    {"00000.00000", x(0, 0)},
    {"-0", x(0x8000, 0)},
    {"1e5000", infinity},
    {"-1e5000", x(0xFFFF, top)},
    {"1e-5000", x(0, 0)},
    {"-1e-5000", x(0x8000, 0)},
    {"1e999999999999999999999999", infinity},
    {"0e999999999999999999999999", x(0, 0)},
    {"1.1897314953572317650e4932", largest},
    {"1.1897314953572317651e4932", infinity},  // above the midpoint past the largest
    {"3.6451995318824746025e-4951", smallest_subnormal},
    {"1.8225997659412373013e-4951", smallest_subnormal},  // just above half of it
    {"1.8225997659412373012e-4951", x(0, 0)},             // just below
    {"", std::nullopt},
    {"-", std::nullopt},
    {".", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {" 1", std::nullopt},
    {"1 ", std::nullopt},
    {"1..2", std::nullopt},
    {"0x10", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
};

// A refusal gets a text that no hex() result can equal, so both outcomes compare as strings.
std::string shown(const std::optional<Extended>& value) { return value ? hex(*value) : "no number"; }

TEST(Extended, ReadsDecimalsCorrectlyRounded) {
  for (const DecimalCase& c : decimal_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shown(extended::decimal_to_extended(c.text)), shown(c.expected));
  }
}

TEST(Extended, ReadsTiesToEvenAndSeesEveryDigit) {
  // 1 + 2^-64 exactly: halfway between 1 and the next value, so 1.
  EXPECT_EQ(shown(extended::decimal_to_extended(one_plus_half_place)), hex(one));
  // A nonzero digit anywhere after it, even 20000 places on, rounds up.
  const std::string far_tail = one_plus_half_place + std::string(20000, '0') + "1";
  // A reader that keeps a limited number of digits must still remember that something nonzero
  // followed them, or this text would pass for the tie above and give 1.
  EXPECT_EQ(shown(extended::decimal_to_extended(far_tail)), hex(x(0x3FFF, top | 1)));
  // Leading zeros are no digits, and a tail far below half a place, beyond
  // the digits that can matter, rounds down.
  const std::string shifted = "0." + std::string(1000, '0') + "1" + std::string(13000, '0') + "1e1001";
  // The first 1 is at the 1001st decimal place and e1001 brings it back to the units, so the value
  // is 1 + 10^-13001.
  EXPECT_EQ(shown(extended::decimal_to_extended(shifted)), hex(x(0x3FFF, top)));
}

struct PowerCase {
  const char* what;
  Extended base;
  u128 count;
  Extended expected;
};

// This count does not fit in 64 bits, and its low 64 bits are zero: cut short, it would make the
// power 1.
const u128 huge_count = u128{1} << 100;

// 3^41 is an odd number of 65 bits, one more than the significand holds, so it lies exactly
// halfway. 2^16384 would need the field 16383 + 16384 = 0x7FFF, which belongs to infinity.
// 2^-16446 is half the smallest subnormal, a tie that goes to the even 0.
const PowerCase power_cases[] = {
    {"2^10", x(0x4000, top), 10, x(0x4009, top)},
    {"(-2)^3", x(0xC000, top), 3, x(0xC002, top)},
    {"3^41 is a tie, rounded to even", x(0x4000, top | (top >> 1)), 41, x(0x403F, 0xFD150E7B3DAFDC32)},
    {"a NaN to the 0th is 1", default_nan, 0, one},
    {"0 to the 0th is 1", x(0, 0), 0, one},
    {"-0 to an odd count is -0", x(0x8000, 0), 3, x(0x8000, 0)},
    {"-0 to an even count is +0", x(0x8000, 0), 2, x(0, 0)},
    {"-infinity to an odd count", x(0xFFFF, top), 5, x(0xFFFF, top)},
    {"a NaN comes out quiet", x(0x7FFF, top | 1), 2, x(0x7FFF, top | (top >> 1) | 1)},
    {"2^16383 is the largest power of two", x(0x4000, top), 16383, x(0x7FFE, top)},
    {"2^16384 overflows", x(0x4000, top), 16384, infinity},
    {"2^-16445 is the smallest subnormal", half, 16445, smallest_subnormal},
    {"2^-16446 ties to 0", half, 16446, x(0, 0)},
    {"1.5^(2^100) overflows", x(0x3FFF, top | (top >> 1)), huge_count, infinity},
    {"0.75^(2^100) underflows", x(0x3FFE, top | (top >> 1)), huge_count, x(0, 0)},
    {"(-1)^(2^100 + 1)", x(0xBFFF, top), huge_count + 1, x(0xBFFF, top)},
    {"(1 + 2^-63)^(2^63) is close to e", x(0x3FFF, top | 1), u128{1} << 63, x(0x4000, 0xADF85458A2BB4A9A)},
    // These two lie so near a rounding boundary that 128 bits do not settle
    // them and the power is built again with more (values worked out to 250
    // digits elsewhere).
    {"(1 + 2^-63)^12345678901234567890", x(0x3FFF, top | 1), 12345678901234567890ull, x(0x4000, 0xF40EBF041A1BEABA)},
    {"(1 + 3 * 2^-63)^6148914691236517205", x(0x3FFF, top | 3), 6148914691236517205ull, x(0x4001, 0xEC7325C6A6ED6E5A)},
    {"(1 - 2^-64)^(2^64 + 12345)", x(0x3FFE, ~std::uint64_t{0}), (u128{1} << 64) + 12345,
     x(0x3FFD, 0xBC5AB1B167799ABA)},
};

TEST(Extended, PowerIsTheExactPowerRoundedOnce) {
  for (const PowerCase& c : power_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(extended::power(c.base, c.count)), hex(c.expected));
  }
}

}  // namespace
