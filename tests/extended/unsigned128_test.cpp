// The two-halves 128-bit integer against the compiler's own unsigned
// __int128 where there is one: every operation the arithmetic uses, on
// edge values and on random ones, must give the same bits. Where the
// compiler has none (32-bit targets), the same operations are checked by
// the identities that tie them together and by products and quotients
// worked out by hand.

#include "extended/unsigned128.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using extended::Unsigned128;

// Builds one shared pool of operands and sets the class's results against something known. Edge
// values and random ones are joined by test_values, and the pair tests run each operand against
// each other one, itself included. Two tests need no wider type: one checks identities, the other
// fixed answers. Where the compiler has a 128-bit type, a last test rebuilds each operand in it
// and compares bits. All arithmetic is modulo 2^128, so overflow and borrow are expected results
// here.
constexpr std::uint64_t all_ones = ~std::uint64_t{0};

Unsigned128 halves(std::uint64_t high, std::uint64_t low) { return Unsigned128::from_halves(high, low); }

// Values around the places where a carry or a borrow crosses the halves.
std::vector<Unsigned128> edge_values() {
  std::vector<Unsigned128> values;
  // Five high halves by eight low halves give 40 values. all_ones >> 1 is the largest half with
  // its top bit clear, so adding one sets that bit.
  for (std::uint64_t high : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xFFFFFFFF}, all_ones >> 1, all_ones}) {
    // all_ones + 1 carries into the high half and 0 - 1 borrows from it, while 0xFFFFFFFF and
    // 0x100000000 sit on either side of bit 32.
    for (std::uint64_t low : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{0xFFFFFFFF},
                              std::uint64_t{0x100000000}, all_ones >> 1, all_ones - 1, all_ones}) {
      values.push_back(halves(high, low));
    }
  }
  return values;
}

// Random values of every width, so that divisions take every path.
std::vector<Unsigned128> random_values(int count) {
  // The seed is fixed, so every run makes the same draws and a failing pair turns up again.
  std::mt19937_64 random(20260101);
  std::vector<Unsigned128> values;
  for (int i = 0; i < count; ++i) {
    const Unsigned128 value = halves(random(), random());
    // A shift of 100 leaves at most 28 bits. Unshifted, nearly all values would fill the high half
    // and quotients would stay tiny. The % 128 keeps the shift below the width of the type.
    values.push_back(value >> static_cast<int>(random() % 128));
  }
  return values;
}

// 40 edge values and 300 random ones make 340, so a loop over pairs runs 115600 times. Raising the
// random count grows that by its square.
std::vector<Unsigned128> test_values() {
  std::vector<Unsigned128> values = edge_values();
  const std::vector<Unsigned128> more = random_values(300);
  values.insert(values.end(), more.begin(), more.end());
  return values;
}

std::string text(Unsigned128 value) {
  // Two halves of 16 hex digits, the colon and the closing zero take 34 characters.
  char out[40];
  std::snprintf(out, sizeof out, "%016llx:%016llx", static_cast<unsigned long long>(value.high()),
                static_cast<unsigned long long>(value.low()));
  return out;
}

TEST(Unsigned128, QuotientAndRemainderGiveBackTheDividend) {
  const std::vector<Unsigned128> values = test_values();
  for (Unsigned128 a : values) {
    for (Unsigned128 b : values) {
      // Zero is among the edge values, and a division by it has no quotient to check.
      if (b == 0) continue;
      const Unsigned128 quotient = a / b;
      const Unsigned128 remainder = a % b;
      // The range check is needed beside the identity: 7 / 2 answered as 2 remainder 3 also gives
      // back 7, but 3 is not below 2.
      ASSERT_LT(remainder, b) << text(a) << " % " << text(b);
      ASSERT_EQ(quotient * b + remainder, a) << text(a) << " / " << text(b);
    }
  }
}

TEST(Unsigned128, SumsDifferencesAndShiftsUndoEachOther) {
  const std::vector<Unsigned128> values = test_values();
  for (Unsigned128 a : values) {
    for (Unsigned128 b : values) {
      // This holds even when a + b passes 2^128, because the subtraction wraps back by the same
      // amount.
      ASSERT_EQ(a + b - b, a) << text(a) << " + " << text(b);
      ASSERT_EQ(a - b + b, a) << text(a) << " - " << text(b);
      // Bits set in both operands count twice in a sum, once from each term here: for 6 and 3, 2 +
      // 7 = 9.
      ASSERT_EQ((a & b) + (a | b), a + b) << text(a) << " & | " << text(b);
      ASSERT_EQ(b > a, a < b) << text(a) << " < " << text(b);
    }
    for (int places = 0; places < 128; ++places) {
      const Unsigned128 low_bits = places == 0 ? Unsigned128{0} : (Unsigned128{1} << places) - 1;
      // The right shift drops the low bits and low_bits puts them back: 0xAB with 4 places is 0xA0
      // + 0xB.
      ASSERT_EQ(((a >> places) << places) + (a & low_bits), a) << text(a) << " >> " << places;
      // Going left first loses the top bits instead, so the mask keeps the low 128 - places bits.
      ASSERT_EQ((a << places) >> places, a & (~Unsigned128{0} >> places)) << text(a) << " << " << places;
      // Ties the shifter to the multiplier: both must drop what passes bit 127.
      ASSERT_EQ(a << places, a * (Unsigned128{1} << places)) << text(a) << " << " << places;
    }
  }
}

TEST(Unsigned128, WorkedProductsQuotientsAndConversions) {
  struct Case {
    const char* what;
    Unsigned128 got;
    Unsigned128 expected;
  };
  // Expected values are worked by hand. (2^64 - 1)^2 has the high half 2^64 - 2 and the low half
  // 1; 2^128 ends in the digit 6, so 2^128 - 1 leaves 5 when divided by 10.
  const std::array cases = {
      Case{"(2^64 - 1)^2 = 2^128 - 2^65 + 1", Unsigned128{all_ones} * all_ones, halves(all_ones - 1, 1)},
      Case{"2^64 * 2^63 wraps to 2^127", Unsigned128{1} << 64 << 63, halves(std::uint64_t{1} << 63, 0)},
      Case{"0 - 1 is 2^128 - 1", Unsigned128{0} - 1, halves(all_ones, all_ones)},
      Case{"-1 widens to 2^128 - 1", Unsigned128{-1}, halves(all_ones, all_ones)},
      Case{"10^38 / 10^19 = 10^19", halves(0x4B3B4CA85A86C47A, 0x098A224000000000) / 10000000000000000000u,
           Unsigned128{10000000000000000000u}},
      Case{"(2^128 - 1) / 3", halves(all_ones, all_ones) / 3, halves(0x5555555555555555, 0x5555555555555555)},
      Case{"(2^128 - 1) % 10", halves(all_ones, all_ones) % 10, Unsigned128{5}},
      Case{"2^100 as a float", Unsigned128{1267650600228229401496703205376.0}, Unsigned128{1} << 100},
      Case{"2^64 + 2^12 as a long double", Unsigned128{18446744073709555712.0L}, halves(1, 4096)},
      Case{"the whole part of 2.75", Unsigned128{2.75}, Unsigned128{2}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what << ": " << text(c.got);
  // Narrowing keeps the low 32 bits, so both the high half and the leading 1 of 0x123456789 go.
  EXPECT_EQ(static_cast<std::uint32_t>(halves(1, 0x123456789)), 0x23456789u);
  // The one set bit is bit 64, and width counts from 1; zero has no set bit and gives 0.
  EXPECT_EQ((halves(1, 0)).width(), 65);
  EXPECT_EQ(Unsigned128{0}.width(), 0);
  // The low half is zero here, so a test of that half alone would answer false.
  EXPECT_TRUE(static_cast<bool>(halves(1, 0)));
  EXPECT_FALSE(static_cast<bool>(Unsigned128{0}));
}

#ifdef __SIZEOF_INT128__
using Builtin = unsigned __int128;

// The high half is widened before the shift, since shifting a 64-bit value by 64 is undefined.
// Using just high() and low() keeps the tested operators out of the comparison.
Builtin builtin(Unsigned128 value) { return (Builtin{value.high()} << 64) | value.low(); }

TEST(Unsigned128, EveryOperationAgreesWithTheCompilersOwn) {
  const std::vector<Unsigned128> values = test_values();
  for (Unsigned128 a : values) {
    const Builtin x = builtin(a);
    for (Unsigned128 b : values) {
      const Builtin y = builtin(b);
      const std::string operands = text(a) + ", " + text(b);
      ASSERT_EQ(builtin(a + b), x + y) << operands;
      ASSERT_EQ(builtin(a - b), x - y) << operands;
      ASSERT_EQ(builtin(a * b), x * y) << operands;
      ASSERT_EQ(builtin(a & b), x & y) << operands;
      ASSERT_EQ(builtin(a | b), x | y) << operands;
      ASSERT_EQ(builtin(a ^ b), x ^ y) << operands;
      ASSERT_EQ(a < b, x < y) << operands;
      ASSERT_EQ(a == b, x == y) << operands;
      // Built-in division by zero is undefined. The test is on y, so the choice to skip does not
      // rest on the class's own comparison.
      if (y != 0) {
        ASSERT_EQ(builtin(a / b), x / y) << operands;
        ASSERT_EQ(builtin(a % b), x % y) << operands;
      }
    }
    ASSERT_EQ(builtin(-a), -x);
    ASSERT_EQ(builtin(~a), ~x);
    for (int places = 0; places < 128; ++places) {
      ASSERT_EQ(builtin(a << places), x << places) << text(a) << " << " << places;
      ASSERT_EQ(builtin(a >> places), x >> places) << text(a) << " >> " << places;
    }
    ASSERT_EQ(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(x));
  }
  // All values lie from 0 to below 2^128, as the built-in conversion is undefined outside its
  // range. 1.5 must lose its fraction.
  for (long double value : {0.0L, 1.5L, 18446744073709551615.0L, 18446744073709551616.0L, 1e30L, 3.4e38L}) {
    EXPECT_EQ(builtin(Unsigned128{value}), static_cast<Builtin>(value)) << static_cast<double>(value);
  }
}
#endif

}  // namespace
