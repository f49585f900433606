#include "numbers/format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extended/bits.hpp"
#include "tests/support/number_writer_reference.hpp"

namespace {

using numbers::format_number;
using numbers::max_number_chars;

constexpr char guard_byte = '#';

// Writes `value` and fails the test if more than max_number_chars were
// written or anything past them was touched.
std::string written(float value) {
  std::array<char, max_number_chars + 8> buffer;
  buffer.fill(guard_byte);
  const char* end = format_number(value, buffer.data());
  const auto length = static_cast<std::size_t>(end - buffer.data());
  EXPECT_LE(length, max_number_chars);
  EXPECT_TRUE(std::all_of(buffer.begin() + max_number_chars, buffer.end(), [](char ch) { return ch == guard_byte; }))
      << "wrote past max_number_chars";
  return std::string(buffer.data(), std::min(length, buffer.size()));
}

std::string describe(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "value %.9g (%a, bits 0x%08x)", static_cast<double>(value),
                static_cast<double>(value), extended::copy_bits<std::uint32_t>(value));
  return text;
}

float float_with_bits(std::uint32_t bits) { return extended::copy_bits<float>(bits); }

struct WrittenCase {
  float value;
  const char* expected;
};

// The largest float is (2^24 - 1) * 2^104 = 340282346638528859811704183484516925440.
// Its binary exponent 127 gives the estimate 127 * 2466 / 8192 = 38, and
// x / 10^38 = 3.40282... is at least 1, so it is written with exponent 38:
// x * 10^-32 = 3402823.466..., plus one half and cut gives 3402823, fewer
// than eight digits, so the digits are 3.402823 and the text 3.402823e+38.
//
// The smallest subnormal 2^-149 = 1.401298464...e-45: estimate
// -149 * 2466 / 8192 = -44 (truncated toward zero), x / 10^-44 = 0.14 < 1,
// so c = -45 and x * 10^51 = 1401298.46... rounds to 1401298.
//
// Bits 0x006CE3EE (7136238 * 2^-149, just under 1e-38) need the widest
// intermediate: 7136238 * 5^45, about 2^127.3.
const WrittenCase written_cases[] = {
    {25.0f, "25"},
    {7.5f, "7.5"},
    {1.0f / 3.0f, "0.333333"},
    {7.0f / 3.0f, "2.333333"},
    {1.0f / 7.0f, "0.142857"},
    {123.456f, "123.456001"},
    {0.1f, "0.1"},
    {-8.0f, "-8"},
    {10000000.0f, "10000000"},
    {16777215.0f, "16777215"},
    {16777216.0f, "1.677722e+07"},
    {20000000.0f, "2e+07"},
    {0.000123456f, "0.000123"},
    {0.00003f, "3e-05"},
    {0.0078125f, "0.007813"},  // exactly halfway: rounds up
    {0.0f, "0"},
    {-0.0f, "-0"},
    // Around the switch to exponent notation at 1e-4: the float nearest
    // 1e-4 lies just below it, so it takes the exponent form and its digits
    // round up to 1e-04; the next float up is at least 1e-4.
    {1e-4f, "1e-04"},
    {float_with_bits(0x38D1B718), "0.0001"},
    {1e-5f, "1e-05"},
    {0.001f, "0.001"},
    {0.00099999997f, "0.001"},  // rounding carries into a new digit
    {0.9999999f, "1"},
    {9.9999995f, "9.999999"},
    {999999.94f, "999999.9375"},
    {8388607.5f, "8388607.5"},
    // Up to 2^24 every value is written in full, even with eight digits.
    {9999999.0f, "9999999"},
    {10000001.0f, "10000001"},
    {12345678.0f, "12345678"},
    {-16777215.0f, "-16777215"},
    // The estimate is one low here (m = 10), so the eighth digit is cut.
    {1e10f, "1e+10"},
    {12345678848.0f, "1.234567e+10"},
    {FLT_MAX, "3.402823e+38"},
    {-FLT_MAX, "-3.402823e+38"},
    {FLT_MIN, "1.175494e-38"},
    {std::numeric_limits<float>::denorm_min(), "1.401298e-45"},
    {float_with_bits(0x006CE3EE), "9.999999e-39"},
    {std::numeric_limits<float>::infinity(), "inf"},
    {-std::numeric_limits<float>::infinity(), "-inf"},
    {std::numeric_limits<float>::quiet_NaN(), "nan"},
    {-std::numeric_limits<float>::quiet_NaN(), "nan"},
    {float_with_bits(0x7F800001), "nan"},  // signalling NaN
};

TEST(FormatNumber, WritesKnownValues) {
  for (const WrittenCase& c : written_cases) {
    SCOPED_TRACE(describe(c.value));
    EXPECT_EQ(written(c.value), c.expected);
  }
}

// Adds `amount` to a decimal digit string, the way it is done on paper.
void add_decimal(std::string& digits, unsigned amount) {
  std::size_t i = digits.size();
  while (amount != 0) {
    if (i == 0) {
      digits.insert(digits.begin(), '0');
      i = 1;
    }
    --i;
    const unsigned sum = static_cast<unsigned>(digits[i] - '0') + amount;
    digits[i] = static_cast<char>('0' + sum % 10);
    amount = sum / 10;
  }
}

TEST(FormatNumber, WritesIntegersBelowTwoToTheTwentyFourthInFull) {
  constexpr unsigned step = 1009;  // a prime, so every last digit shows up
  std::string expected = "1";
  for (unsigned n = 1; n < (1u << 24); n += step) {
    SCOPED_TRACE(n);
    ASSERT_EQ(written(static_cast<float>(n)), expected);
    add_decimal(expected, step);
  }
}

// ---------------------------------------------------------------------
// Against the writer's reference (tests/support/number_writer_reference.hpp),
// which the fuzz target and the check of every bit pattern use too.

// What the reference says of `text` for `value`: empty when it is the text
// format_number must write, else the rule it breaks.
std::string reference_verdict(float value, std::string_view text) {
  const char* broken = testing_support::number_writer_failure(extended::copy_bits<std::uint32_t>(value), text);
  return broken != nullptr ? broken : "";
}

TEST(FormatNumber, ReferenceAcceptsKnownValues) {
  for (const WrittenCase& c : written_cases) {
    SCOPED_TRACE(describe(c.value));
    EXPECT_EQ(reference_verdict(c.value, c.expected), "");
  }
}

// Texts one small slip away from `text`: its last character raised or
// lowered by one, dropped or doubled, a zero after it, and its sign turned
// round.
std::vector<std::string> near_misses(const std::string& text) {
  std::vector<std::string> misses;
  const char last = text.back();
  for (const int step : {-1, 1}) {
    std::string changed = text;
    changed.back() = static_cast<char>(last + step);
    misses.push_back(changed);
  }
  misses.push_back(text.substr(0, text.size() - 1));
  misses.push_back(text + last);
  misses.push_back(text + '0');
  misses.push_back(text[0] == '-' ? text.substr(1) : "-" + text);
  return misses;
}

TEST(FormatNumber, ReferenceRejectsEveryNearMissOfKnownValues) {
  // The reference allows one text per float: a checker that let a wrong
  // text through would let a wrong writer through.
  for (const WrittenCase& c : written_cases) {
    SCOPED_TRACE(describe(c.value));
    for (const std::string& miss : near_misses(c.expected)) {
      SCOPED_TRACE(miss);
      EXPECT_NE(reference_verdict(c.value, miss), "");
    }
  }
}

void expect_matches_reference(std::uint32_t bits) {
  testing_support::NumberBuffer buffer;
  std::string_view text;
  const char* broken = testing_support::write_and_check(bits, text, buffer);
  ASSERT_EQ(std::string(broken != nullptr ? broken : ""), "")
      << describe(float_with_bits(bits)) << " written \"" << text << "\"";
}

TEST(FormatNumber, MatchesExactReferenceForRandomBitPatterns) {
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    expect_matches_reference(static_cast<std::uint32_t>(random()));
  }
}

TEST(FormatNumber, MatchesExactReferenceAroundTheFixedNotationRange) {
  // Biased exponents 110 to 152 cover about 1e-5 to 3e7, where the choice
  // between fixed and exponent notation is made and ties can occur.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> biased_exponent(110, 152);
  std::uniform_int_distribution<std::uint32_t> fraction(0, 0x7FFFFF);
  for (int i = 0; i < 20000; ++i) {
    expect_matches_reference((biased_exponent(random) << 23) | fraction(random));
  }
}

TEST(FormatNumber, MatchesExactReferenceAtEdgesOfEveryBinade) {
  // The first and last few values of each binade, where estimates of the
  // decimal exponent are most likely to be off.
  for (std::uint32_t biased_exponent = 0; biased_exponent < 255; ++biased_exponent) {
    for (std::uint32_t fraction : {0u, 1u, 2u, 0x7FFFFEu, 0x7FFFFFu}) {
      expect_matches_reference((biased_exponent << 23) | fraction);
      expect_matches_reference(0x80000000u | (biased_exponent << 23) | fraction);
    }
  }
}

TEST(FormatNumber, MatchesExactReferenceAroundEveryPowerOfTen) {
  // Just below a power of ten the estimate of c needs its correction, and
  // digits that round up to 10^7 move the exponent.
  for (int power = -45; power <= 38; ++power) {
    const std::string text = "1e" + std::to_string(power);
    const auto nearest = extended::copy_bits<std::uint32_t>(std::strtof(text.c_str(), nullptr));
    const std::uint32_t first = nearest < 3 ? 0 : nearest - 3;
    for (std::uint32_t bits = first; bits <= nearest + 3; ++bits) {
      expect_matches_reference(bits);
    }
  }
}

}  // namespace
