// Extended against the x87 unit's own long double, bit for bit, over many
// random operands per operation; decimal reading against strtold; the power
// against exact expansions rounded by strtold, and formula d's power against
// the long double powl it replaces.
//
// PROGRESIJA_DIFFERENTIAL_CASES sets the number of cases per operation
// (default one million; the slower conversions run a fixed fraction of it),
// PROGRESIJA_DIFFERENTIAL_SEED the random seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extended/extended.hpp"
#include "formulas/formulas.hpp"
#include "numbers/read.hpp"
#include "tests/extended/reference.hpp"

namespace {

using extended::Extended;
using extended::u128;
using namespace extended_reference;

#if LDBL_MANT_DIG == 64

constexpr std::int64_t default_cases = 1'000'000;
constexpr std::uint64_t default_seed = 20261224;

// A text that is not a number reads as 0 and is raised to 1, so a test compares at least one case.
std::int64_t cases_per_operation() {
  const char* text = std::getenv("PROGRESIJA_DIFFERENTIAL_CASES");
  return text != nullptr ? std::max<std::int64_t>(1, std::atoll(text)) : default_cases;
}

// Each test adds its own number, 1 to 14, to this seed. The tests so draw from differently seeded
// sources, and one test can be repeated alone with the same operands.
std::uint64_t seed() {
  const char* text = std::getenv("PROGRESIJA_DIFFERENTIAL_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : default_seed;
}

// A share of the cases for the slower checks, never fewer than `least`.
std::int64_t share(std::int64_t divisor, std::int64_t least) {
  // With the default million cases, share(20, 1000) gives 50,000. With 2,000 cases the quotient is
  // 100, and the floor of 1,000 applies.
  return std::max(least, cases_per_operation() / divisor);
}

// Builds the value byte by byte in the x87 memory layout: the 64-bit significand first, then sign
// and exponent. No arithmetic conversion is involved, so no bit can be rounded away. The padding
// bytes stay zero.
long double to_long_double(Extended x) {
  const Extended::Bits bits = x.bits();
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, sizeof bits.significand);
  std::memcpy(bytes + sizeof bits.significand, &bits.sign_exponent, sizeof bits.sign_exponent);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The reverse of to_long_double. The padding after the sign and exponent is not read, as its
// content means nothing.
Extended from_long_double(long double value) {
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  Extended::Bits bits;
  std::memcpy(&bits.significand, bytes, sizeof bits.significand);
  std::memcpy(&bits.sign_exponent, bytes + sizeof bits.significand, sizeof bits.sign_exponent);
  return Extended::from_bits(bits);
}

// Sign and exponent, a colon, then the significand: 1 prints as 3fff:8000000000000000.
std::string hex(Extended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", x.bits().sign_exponent,
                static_cast<unsigned long long>(x.bits().significand));
  return text;
}

std::string hex(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

// Compares bits, not values: +0 and -0 differ, and a NaN equals itself only if its sign and
// payload agree, which == could not tell.
bool same(Extended a, Extended b) { return a.bits() == b.bits(); }
// Both texts have eight digits, so they are equal exactly when the bits are.
bool same(float a, float b) { return hex(a) == hex(b); }

// Counts the cases compared and those that differ, and keeps the first few
// differences for the failure message.
class Tally {
 public:
  explicit Tally(std::string what) : what_(std::move(what)) {}
  // Printing here reports the counts whether or not the expectation held, once the test lets go of
  // its tally.
  ~Tally() {
    std::printf("[ compared ] %s: %lld cases, %lld differ\n", what_.c_str(), static_cast<long long>(cases_),
                static_cast<long long>(differ_));
  }

  // Takes a function rather than a text, so that the description is built only for the first eight
  // differences and not for each of a million equal cases. It is called before check returns, so
  // callers may capture their locals by reference.
  void check(bool equal, const std::function<std::string()>& describe) {
    ++cases_;
    if (equal) return;
    ++differ_;
    if (shown_.size() < max_shown) shown_.push_back(describe());
  }

  // To be called once after the loop: all differences then make a single failure instead of one
  // each.
  void expect_none() const {
    std::string all;
    for (const std::string& line : shown_) all += line + "\n";
    EXPECT_EQ(differ_, 0) << what_ << ", first differences:\n" << all;
  }

 private:
  static constexpr std::size_t max_shown = 8;
  std::string what_;
  std::int64_t cases_ = 0;
  std::int64_t differ_ = 0;
  std::vector<std::string> shown_;
};

using ExtendedOperation = Extended (*)(Extended, Extended);
using LongDoubleOperation = long double (*)(long double, long double);

// The long double operations, kept out of line so that the compiler sees
// nothing it could fold or reorder.
[[gnu::noinline]] long double x87_add(long double a, long double b) { return a + b; }
[[gnu::noinline]] long double x87_subtract(long double a, long double b) { return a - b; }
[[gnu::noinline]] long double x87_multiply(long double a, long double b) { return a * b; }
[[gnu::noinline]] long double x87_divide(long double a, long double b) { return a / b; }

// Draws pairs of operands, runs both implementations on the same bits and compares the results bit
// for bit. The salt keeps the four operations from sharing one sequence of operands.
void compare_operation(const char* name, char symbol, ExtendedOperation ours, LongDoubleOperation x87, int salt) {
  Operands operands(seed() + static_cast<std::uint64_t>(salt));
  Tally tally(name);
  const std::int64_t cases = cases_per_operation();
  for (std::int64_t i = 0; i < cases; ++i) {
    Extended a = operands.any();
    // The partner is drawn with a in view, so the pair can be related in ways that two independent
    // draws would seldom give.
    Extended b = operands.partner(a);
    // Subtraction and division depend on the order, so the partner has to appear on either side.
    if (operands.chance(50)) std::swap(a, b);
    const Extended expected = from_long_double(x87(to_long_double(a), to_long_double(b)));
    const Extended got = ours(a, b);
    tally.check(same(got, expected), [&] {
      return hex(a) + " " + symbol + " " + hex(b) + ": x87 " + hex(expected) + ", Extended " + hex(got);
    });
  }
  tally.expect_none();
}

TEST(ExtendedAgainstX87, Addition) {
  // A lambda without captures converts to the plain function pointer that ExtendedOperation asks
  // for; a built-in or overloaded operator expression has to be wrapped this way.
  compare_operation(
      "a + b", '+', [](Extended a, Extended b) { return a + b; }, x87_add, 1);
}

TEST(ExtendedAgainstX87, Subtraction) {
  compare_operation(
      "a - b", '-', [](Extended a, Extended b) { return a - b; }, x87_subtract, 2);
}

TEST(ExtendedAgainstX87, Multiplication) {
  compare_operation(
      "a * b", '*', [](Extended a, Extended b) { return a * b; }, x87_multiply, 3);
}

TEST(ExtendedAgainstX87, Division) {
  compare_operation(
      "a / b", '/', [](Extended a, Extended b) { return a / b; }, x87_divide, 4);
}

[[gnu::noinline]] long double x87_negate(long double a) { return -a; }

// The order the unit gives: 0 less, 1 equal, 2 greater, 3 unordered.
[[gnu::noinline]] int x87_order(long double a, long double b) {
  if (a < b) return 0;
  if (a == b) return 1;
  if (a > b) return 2;
  return 3;
}

// Gives the codes of x87_order, and 4 when <=> and == contradict each other. As x87_order never
// returns 4, such a contradiction is counted as a difference.
int order(Extended a, Extended b) {
  const std::partial_ordering o = a <=> b;
  if (o == std::partial_ordering::less) return 0;
  if (o == std::partial_ordering::equivalent) return a == b ? 1 : 4;
  if (o == std::partial_ordering::greater) return 2;
  return a == b ? 4 : 3;
}

TEST(ExtendedAgainstX87, NegationAndComparison) {
  Operands operands(seed() + 5);
  Tally negation("-a");
  Tally comparison("a <=> b");
  const std::int64_t cases = cases_per_operation();
  for (std::int64_t i = 0; i < cases; ++i) {
    Extended a = operands.any();
    Extended b = operands.partner(a);
    if (operands.chance(50)) std::swap(a, b);
    const Extended negated = from_long_double(x87_negate(to_long_double(a)));
    // Bits are compared, so negating a zero must change its sign, which a comparison of values
    // would miss.
    negation.check(same(-a, negated),
                   [&] { return "negated " + hex(a) + ": x87 " + hex(negated) + ", Extended " + hex(-a); });
    const int expected = x87_order(to_long_double(a), to_long_double(b));
    const int got = order(a, b);
    comparison.check(got == expected, [&] {
      return hex(a) + " <=> " + hex(b) + ": x87 " + std::to_string(expected) + ", Extended " + std::to_string(got);
    });
  }
  negation.expect_none();
  comparison.expect_none();
}

// Widening is exact for finite floats, as 24 significant bits fit in 64, so there is no rounding
// to compare here.
[[gnu::noinline]] long double x87_from_float(float value) { return value; }
// Here 64 significant bits are rounded to 24, and the result may also leave a float's range at
// either end.
[[gnu::noinline]] float x87_to_float(long double value) { return static_cast<float>(value); }
[[gnu::noinline]] long double x87_from_int(int value) { return value; }

TEST(ExtendedAgainstX87, FromFloat) {
  Operands operands(seed() + 6);
  Tally tally("float to Extended");
  const std::int64_t cases = cases_per_operation();
  for (std::int64_t i = 0; i < cases; ++i) {
    const float value = operands.any_float();
    const Extended expected = from_long_double(x87_from_float(value));
    const Extended got(value);
    tally.check(same(got, expected), [&] { return hex(value) + ": x87 " + hex(expected) + ", Extended " + hex(got); });
  }
  tally.expect_none();
}

TEST(ExtendedAgainstX87, ToFloat) {
  Operands operands(seed() + 7);
  Tally tally("Extended to float");
  const std::int64_t cases = cases_per_operation();
  for (std::int64_t i = 0; i < cases; ++i) {
    const Extended x = operands.near_floats();
    const float expected = x87_to_float(to_long_double(x));
    const auto got = static_cast<float>(x);
    tally.check(same(got, expected), [&] { return hex(x) + ": x87 " + hex(expected) + ", Extended " + hex(got); });
  }
  tally.expect_none();
}

TEST(ExtendedAgainstX87, FromInt) {
  Operands operands(seed() + 8);
  Tally tally("int to Extended");
  // The smallest int is listed on purpose: its magnitude, 2^31 for a 32-bit int, does not fit in
  // an int, so a conversion that negates first would overflow.
  std::vector<int> values = {0, 1, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (std::int64_t i = 0; i < share(10, 1000); ++i) values.push_back(static_cast<int>(operands.bits64()));
  for (const int value : values) {
    const Extended expected = from_long_double(x87_from_int(value));
    const Extended got(value);
    tally.check(same(got, expected),
                [&] { return std::to_string(value) + ": x87 " + hex(expected) + ", Extended " + hex(got); });
  }
  tally.expect_none();
}

// A decimal as a person or a program might type it: digits around an
// optional point, sometimes many, sometimes leading or trailing zeros, and
// an exponent of any size.
std::string random_decimal(Operands& r) {
  std::string text;
  if (r.chance(30)) text += r.chance(70) ? '-' : '+';
  const auto digit = [&r] { return static_cast<char>('0' + r.below(10)); };
  const auto kind = r.below(10);
  // Of ten texts, about seven have 1 to 20 digits, two have 20 to 40 and one has 40 to 199, so
  // some hold more digits than a 64-bit significand can.
  const std::uint64_t total = kind < 7 ? 1 + r.below(20) : kind < 9 ? 20 + r.below(21) : 40 + r.below(160);
  // May equal total, a place the loop never reaches; the text then gets no point inside it.
  const std::uint64_t point = r.below(total + 1);
  const bool zeros_first = r.chance(15);
  for (std::uint64_t i = 0; i < total; ++i) {
    if (i == point && r.chance(70)) text += '.';
    // With zeros_first the first half of the digits are zeros, which a reader must not count as
    // significant: 6 digits may give 000417.
    text += zeros_first && i < total / 2 ? '0' : digit();
  }
  if (text.find('.') == std::string::npos && r.chance(10)) text += '.';
  if (text.back() == '.' && (text.size() == 1 || text[text.size() - 2] == '-' || text[text.size() - 2] == '+')) {
    text += digit();
  }
  if (r.chance(60)) {
    text += r.chance(50) ? 'e' : 'E';
    if (r.chance(50)) text += r.chance(60) ? '-' : '+';
    const auto range = r.below(10);
    // Half of the exponents stay below 40, some reach 399, and the rest go up to 5099, past the
    // largest power of ten a long double holds (4932), so overflow and underflow occur as well.
    const std::uint64_t magnitude = range < 5 ? r.below(40) : range < 8 ? r.below(400) : r.below(5100);
    if (r.chance(5)) text += "000";
    text += std::to_string(magnitude);
  }
  return text;
}

[[gnu::noinline]] long double x87_read(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

// A text that Extended refuses counts as a difference, since strtold reads a number from the texts
// used here. has_value is tested first, so an empty result is not dereferenced.
void compare_reading(Tally& tally, const std::string& text) {
  const Extended expected = from_long_double(x87_read(text));
  const std::optional<Extended> got = extended::decimal_to_extended(text);
  tally.check(got.has_value() && same(*got, expected), [&] {
    // Exact expansions can run to thousands of digits, so the message shows the first 60
    // characters and the length.
    const std::string shown = text.size() > 80 ? text.substr(0, 60) + "...(" + std::to_string(text.size()) + ")" : text;
    return shown + ": strtold " + hex(expected) + ", Extended " + (got ? hex(*got) : "none");
  });
}

TEST(ExtendedAgainstX87, ReadsRandomDecimalsAsStrtold) {
  Operands operands(seed() + 9);
  Tally tally("random decimals");
  const std::int64_t cases = share(20, 1000);
  for (std::int64_t i = 0; i < cases; ++i) compare_reading(tally, random_decimal(operands));
  tally.expect_none();
}

// Exact decimal texts of values, of the midpoints between neighbours
// (where the rounding must go to the even one) and of the same nudged a
// little up or down: the cases a reader working to limited precision gets
// wrong.
void compare_hard_reading(Tally& tally, Operands& operands, Extended value) {
  const Extended::Bits bits = value.bits();
  const int biased = bits.sign_exponent & 0x7FFF;
  // Infinities and NaNs have no decimal expansion. A nonzero exponent without the top significand
  // bit is no valid x87 number, so it is left out too.
  if (biased == 0x7FFF || (biased != 0 && (bits.significand >> 63) == 0)) return;
  const bool scientific = operands.chance(50);
  compare_reading(tally, exact_decimal(value, scientific));
  // The midpoint above |value|: (2m + 1) * 2^(e - 1).
  const std::int64_t exponent = (biased == 0 ? 1 : biased) - (16383 + 63);
  // The midpoint needs one bit more than the significand, 65 in all, hence the 128-bit type.
  const auto doubled = (static_cast<u128>(bits.significand) << 1) | 1;
  std::string midpoint = exact_decimal(DecimalInteger(doubled), exponent - 1, scientific);
  // The expansion is made from the magnitude alone, so the sign is put in front of the finished
  // text.
  if (value.signbit()) midpoint.insert(0, 1, '-');
  compare_reading(tally, midpoint);
  // The tie itself goes to the even neighbour, but the smallest nudge must decide it: up gives the
  // neighbour further from zero, down the nearer one.
  compare_reading(tally, nudged_up(midpoint));
  compare_reading(tally, nudged_down(midpoint));
  if (exponent - 1 >= 0) {
    // A whole number next to a whole midpoint: the difference lies in its
    // last bit, far below the bits kept for rounding.
    const std::string whole = exact_decimal(DecimalInteger(doubled), exponent - 1, false);
    compare_reading(tally, plus_one(whole));
    compare_reading(tally, minus_one(whole));
  }
}

TEST(ExtendedAgainstX87, ReadsHardDecimalsAsStrtold) {
  Operands operands(seed() + 10);
  Tally tally("hard decimals");
  const std::int64_t cases = share(2000, 200);
  for (std::int64_t i = 0; i < cases; ++i) {
    const bool negative = operands.chance(50);
    // Drawn from 20: 14 parts moderate values and two parts for each of the three other kinds,
    // whose expansions may be much longer.
    const auto kind = operands.below(20);
    Extended value;
    if (kind < 14) {  // moderate magnitudes
      // Exponents run from -300 to 299. Setting the top bit keeps the significand normalised, as a
      // nonzero exponent requires.
      value =
          from_fields(negative, 16383 - 300 + static_cast<int>(operands.below(600)), operands.bits64() | (1ull << 63));
    } else if (kind < 16) {  // midpoints between floats, for the reading of numbers
      const float f = operands.any_float();
      value = Extended(f);
    } else if (kind < 18) {  // the subnormals, with expansions of over 11000 digits
      // The shift of 1 to 63 clears the top bit, as exponent field 0 requires, and varies how many
      // significant bits are left, down to one or none.
      value = from_fields(negative, 0, operands.bits64() >> (1 + operands.below(63)));
    } else {  // next to the overflow
      // 0x7FFE is the largest exponent field of a finite value, so these lie in the top three
      // binades.
      value = from_fields(negative, 0x7FFE - static_cast<int>(operands.below(3)), operands.bits64() | (1ull << 63));
    }
    compare_hard_reading(tally, operands, value);
  }
  // Beyond the digits that can matter, one nonzero digit still decides.
  const std::string half_smallest = exact_decimal(DecimalInteger(1), -16446, false);
  // 2^-16446 lies halfway between zero and the smallest subnormal, 2^-16445. The tie goes to the
  // even one, zero; nudged up it must give the subnormal, nudged down zero again.
  compare_reading(tally, half_smallest);
  compare_reading(tally, nudged_up(half_smallest));
  compare_reading(tally, nudged_down(half_smallest));
  // This is above 1 by 10^-20001, far less than half a place, so it must read as exactly 1 in
  // spite of its 20,002 digits.
  const std::string long_tail = "1." + std::string(20000, '0') + "1";
  compare_reading(tally, long_tail);
  tally.expect_none();
}

// The number reader as it read numbers with long double.
float read_with_long_double(const std::string& text) {
  const long double value = x87_read(text);
  if (std::fabs(value) > FLT_MAX) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

TEST(ExtendedAgainstX87, NumberReaderStoresWhatLongDoubleStored) {
  Operands operands(seed() + 11);
  Tally tally("number reader");
  const std::int64_t cases = share(20, 1000);
  for (std::int64_t i = 0; i < cases; ++i) {
    std::string text = random_decimal(operands);
    if (operands.chance(30)) {  // on or next to a midpoint between floats
      const Extended value = Extended(operands.any_float());
      const auto doubled = (static_cast<u128>(value.bits().significand) << 1) | 1;
      const int biased = value.bits().sign_exponent & 0x7FFF;
      // A zero, infinity or NaN ends the round without a comparison, so the tally may count fewer
      // than `cases`.
      if (biased == 0 || biased == 0x7FFF) continue;
      // Half a float's last place below the value's significand.
      text = exact_decimal(DecimalInteger(doubled >> 40), biased - (16383 + 63) + 39, false);
      if (operands.chance(50)) text = operands.chance(50) ? nudged_up(text) : nudged_down(text);
    }
    const float expected = read_with_long_double(text);
    const numbers::ScannedNumber scanned = numbers::scan_number(text);
    // The length is checked as well: a scan that stops early fails even if the value happens to
    // agree.
    tally.check(scanned.length == text.size() && same(scanned.value, expected),
                [&] { return text + ": long double " + hex(expected) + ", now " + hex(scanned.value); });
  }
  tally.expect_none();
}

// base^count exactly, rounded by strtold from its exact decimal expansion.
Extended reference_power(Extended base, int count) {
  const Extended::Bits bits = base.bits();
  const int biased = bits.sign_exponent & 0x7FFF;
  // Field 0 has the same scale as field 1, so subnormals use 1 here. For the value 1 this gives
  // 16383 - 16446 = -63.
  const std::int64_t exponent = (biased == 0 ? 1 : biased) - (16383 + 63);
  DecimalInteger significand(bits.significand);
  DecimalInteger power(1);
  for (int i = 0; i < count; ++i) power.multiply(significand);
  // DecimalInteger holds only the magnitude; a negative base gives a negative power for odd
  // counts.
  const bool negative = base.signbit() && count % 2 == 1;
  std::string text = exact_decimal(power, exponent * count, false);
  if (negative) text.insert(0, 1, '-');
  return from_long_double(x87_read(text));
}

TEST(ExtendedAgainstX87, PowerIsTheExactPowerRoundedOnce) {
  Operands operands(seed() + 12);
  Tally tally("power, small counts");
  const std::int64_t cases = share(1000, 500);
  for (std::int64_t i = 0; i < cases; ++i) {
    const int count = 1 + static_cast<int>(operands.below(40));
    // Aim the power at the normal range mostly, and at its two edges.
    const auto kind = operands.below(10);
    // The binary exponent wanted for the power: -1000 to 999 in six cases of ten, -16509 to -16410
    // around the smallest subnormal in two, and 16354 to 16393 around the overflow in two.
    const int target = kind < 6   ? static_cast<int>(operands.below(2000)) - 1000
                       : kind < 8 ? -16445 - 64 + static_cast<int>(operands.below(100))
                                  : 16384 - 30 + static_cast<int>(operands.below(40));
    // Dividing by the count gives the base's exponent. The clamp keeps the base normal and finite:
    // a target of 16393 with count 1 would give 32776, which becomes 32766.
    const int biased = std::clamp(16383 + target / count, 1, 0x7FFE);
    // A sparse significand has just two bits set, so its powers have short exact values that may
    // fit without rounding: 1.5^40 needs 3^40, which just fits in 64 bits.
    const bool sparse = operands.chance(30);
    const std::uint64_t m = sparse ? (1ull << 63) | (1ull << operands.below(63)) : operands.bits64() | (1ull << 63);
    const Extended base = from_fields(operands.chance(50), biased, m);
    const Extended expected = reference_power(base, count);
    const Extended got = extended::power(base, static_cast<unsigned>(count));
    tally.check(same(got, expected), [&] {
      return hex(base) + " ^ " + std::to_string(count) + ": exact " + hex(expected) + ", power " + hex(got);
    });
  }
  tally.expect_none();
}

// What formula d stored for more than 2^24 terms while it used long double.
float long_double_power(float q, float n) {
  return static_cast<float>(std::pow(static_cast<long double>(q), std::ceil(static_cast<long double>(n))));
}

TEST(ExtendedAgainstX87, FormulaDPowerStoresWhatLongDoubleStored) {
  Operands operands(seed() + 13);
  Tally stored("formula d power, stored");
  std::int64_t extended_differences = 0;
  std::int64_t more_than_one_place = 0;
  const std::int64_t cases = share(50, 1000);
  for (std::int64_t i = 0; i < cases; ++i) {
    formulas::Worksheet w;
    // Ratios next to 1, where powers of so many terms stay finite, and any.
    const auto kind = operands.below(10);
    if (kind < 7) {
      // The step is 2^-23 to 2^-16 and is taken -1000 to 999 times, so q stays within about 0.016
      // of 1, on either side.
      const float step = std::ldexp(1.0f, -23 + static_cast<int>(operands.below(8)));
      w.q = 1.0f + step * (static_cast<float>(operands.below(2000)) - 1000.0f);
    } else {
      w.q = operands.any_float();
      // An infinite or NaN ratio is replaced, so the powers compared start from a finite one.
      if (!std::isfinite(w.q)) w.q = 0.5f;
    }
    // The exponent of n is 24 to 39 for nine cases in ten; the last kind goes up to 127, the
    // largest a float has.
    const int binary = 24 + static_cast<int>(operands.below(kind < 9 ? 16 : 104));
    // The division by 2^23 is exact, so n can take any of a float's 24-bit significands.
    w.n = std::ldexp(1.0f + static_cast<float>(operands.below(1 << 23)) / 8388608.0f, binary);
    // Exactly 2^24, which comes from exponent 24 and a zero fraction, is skipped: only greater
    // counts are compared.
    if (!(w.n > 16777216.0f)) continue;
    // Takes q and n from the worksheet and leaves the power in pakape, so both have to be set
    // before the call.
    formulas::build_power(w);
    const float expected = long_double_power(w.q, w.n);
    stored.check(same(w.pakape, expected), [&] {
      return hex(w.q) + " ^ " + hex(w.n) + ": long double " + hex(expected) + ", now " + hex(w.pakape);
    });
    // The unrounded powers: powl is not always correctly rounded.
    u128 count = static_cast<u128>(static_cast<long double>(w.n));
    // n is whole and below 2^128, so the count holds it exactly and both powers are of the same
    // number of terms.
    const Extended ours = extended::power(Extended(w.q), count);
    const Extended theirs = from_long_double(std::pow(static_cast<long double>(w.q), static_cast<long double>(w.n)));
    if (!same(ours, theirs)) {
      ++extended_differences;
      const long double a = to_long_double(ours);
      // powl may land on either neighbour of the correctly rounded power. Differences of one place
      // are only counted; larger ones fail the test at its end.
      if (std::nextafter(a, std::numeric_limits<long double>::infinity()) != to_long_double(theirs) &&
          std::nextafter(a, -std::numeric_limits<long double>::infinity()) != to_long_double(theirs)) {
        ++more_than_one_place;
      }
    }
  }
  std::printf(
      "[ compared ] powl differs from the correctly rounded power in %lld cases, by more than one place "
      "in %lld\n",
      static_cast<long long>(extended_differences), static_cast<long long>(more_than_one_place));
  // The stored floats must agree in each case, even where the unrounded powers differ by one
  // place.
  stored.expect_none();
  EXPECT_EQ(more_than_one_place, 0);
}

// Bases within a few places of 1 and counts up to 2^64 or so: the bounds
// of the power often straddle a rounding boundary at first, so the work is
// redone with more bits. powl, not correctly rounded, must still agree to
// within one place.
TEST(ExtendedAgainstX87, PowerOfManyTermsIsWithinOnePlaceOfPowl) {
  Operands operands(seed() + 14);
  std::int64_t differ = 0;
  std::int64_t more_than_one_place = 0;
  std::string first;
  const std::int64_t cases = share(50, 1000);
  for (std::int64_t i = 0; i < cases; ++i) {
    // At least 1, so the base is never exactly 1, whose powers would all be 1.
    const std::uint64_t step = 1 + operands.below(1 << 20);
    const bool above_one = operands.chance(50);
    // Above 1 the base is 1 + step * 2^-63. Below 1 the significand is 2^64 - step with the next
    // lower exponent, giving 1 - step * 2^-64, as places there are half as wide.
    const Extended base = above_one ? from_fields(false, 0x3FFF, (1ull << 63) + step)
                                    : from_fields(false, 0x3FFE, ~std::uint64_t{0} - step + 1);
    // Counts that keep the power finite: below about 11000 / (step * 2^-63).
    const int bits = 40 + static_cast<int>(operands.below(23));
    // The top bit is forced on, so the count has exactly `bits` bits and lies between 2^39 and
    // 2^62 - 1. It also fits a long double's significand, so powl gets the same count.
    const auto count = static_cast<std::uint64_t>(operands.bits64() >> (64 - bits)) | (1ull << (bits - 1));
    const Extended ours = extended::power(base, count);
    const long double theirs = std::pow(to_long_double(base), static_cast<long double>(count));
    // Equal results, infinities included, are settled here; the neighbours are worked out only for
    // those that differ.
    if (same(ours, from_long_double(theirs))) continue;
    ++differ;
    const long double a = to_long_double(ours);
    const long double up = std::nextafter(a, std::numeric_limits<long double>::infinity());
    const long double down = std::nextafter(a, -std::numeric_limits<long double>::infinity());
    if (theirs != up && theirs != down) {
      ++more_than_one_place;
      // Only the first such case is described, for the failure message; the others are just
      // counted.
      if (first.empty())
        first = hex(base) + " ^ " + std::to_string(count) + ": powl " + hex(from_long_double(theirs)) + ", power " +
                hex(ours);
    }
  }
  std::printf("[ compared ] power of many terms: %lld cases, %lld differ from powl, %lld by more than one place\n",
              static_cast<long long>(cases), static_cast<long long>(differ),
              static_cast<long long>(more_than_one_place));
  EXPECT_EQ(more_than_one_place, 0) << first;
}

#else

// Stands in for the comparisons where long double has another precision, so that the report shows
// them as skipped instead of leaving them out silently.
TEST(ExtendedAgainstX87, NeedsA64BitLongDouble) {
  GTEST_SKIP() << "long double here is not the x87 format; the unit tests cover Extended";
}

#endif

}  // namespace
