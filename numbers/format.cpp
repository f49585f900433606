// format_number: a float written the worksheet's way, in exact integer
// arithmetic. The decimal exponent c is found first; fixed notation then
// writes x rounded half up at its sixth decimal, exponent notation the
// seven significant digits of x / 10^c, each as x * 10^k for the right k,
// scaled exactly in 128 bits.

#include "numbers/format.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extended/bits.hpp"
#include "extended/float_fields.hpp"

namespace numbers {
namespace {

using extended::u128;

// A finite, nonzero magnitude taken apart exactly: significand * 2^exponent.
struct Magnitude {
  std::uint32_t significand;
  int exponent;
};

// Both notations write at most six digits after the point.
constexpr int decimal_places = 6;
constexpr std::uint64_t one_million = 1'000'000;  // 10^decimal_places
constexpr std::uint64_t ten_million = 10'000'000;

// Fixed notation is for the decimal exponents from 10^-4 to 10^6.
constexpr int min_fixed_exponent = -4;
constexpr int max_fixed_exponent = 6;

// The largest power of five needed: the smallest subnormal has decimal
// exponent -45 and is scaled by 10^(6 + 45). The largest divisor needed is
// 5^32, for the largest floats (decimal exponent 38, scaled by 10^-32).
constexpr int max_power_of_five = 51;

constexpr std::array<u128, max_power_of_five + 1> make_powers_of_five() {
  std::array<u128, max_power_of_five + 1> powers{};
  u128 power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= 5;
  }
  return powers;
}

constexpr auto powers_of_five = make_powers_of_five();

// b with 2^b <= x < 2^(b+1).
int binary_exponent(Magnitude x) { return std::bit_width(x.significand) - 1 + x.exponent; }

// A first guess at the decimal exponent from b alone (2466/8192 is just
// below log10(2)). As x can reach 2^(b+1), the guess can be one below the
// true exponent; for negative b the division truncates toward zero, so it
// can also be one above, which decimal_exponent corrects.
int estimated_decimal_exponent(int binary) { return binary * 2466 / 8192; }

enum class Rounding { down, half_up };

std::uint64_t shift_right(u128 value, int places, Rounding rounding) {
  if (rounding == Rounding::down) {
    return static_cast<std::uint64_t>(value >> places);
  }
  // Keeping one extra bit and rounding it away adds exactly half a unit.
  return static_cast<std::uint64_t>(((value >> (places - 1)) + 1) >> 1);
}

std::uint64_t divide(u128 dividend, u128 divisor, Rounding rounding) {
  const u128 quotient = dividend / divisor;
  const u128 remainder = dividend % divisor;
  const bool round_up = rounding == Rounding::half_up && remainder >= divisor - remainder;
  return static_cast<std::uint64_t>(quotient + (round_up ? 1 : 0));
}

// x * 10^power as an integer, exact apart from the chosen rounding.
// Scaling by 5^power and 2^power separately keeps everything below 2^128
// for every float: the widest product, about 2^127.3, is a subnormal near
// 2^-127 times 5^45.
std::uint64_t scale_by_power_of_ten(Magnitude x, int power, Rounding rounding) {
  const int twos = x.exponent + power;
  if (power >= 0) {
    const u128 scaled = u128{x.significand} * powers_of_five[power];
    if (twos >= 0) {
      return static_cast<std::uint64_t>(scaled << twos);
    }
    return shift_right(scaled, -twos, rounding);
  }
  // Only values of at least 2^24 are scaled down, and those are integers
  // with enough factors of two that `twos` is never negative here; the
  // general divisor keeps the code right even if it were.
  const u128 dividend = u128{x.significand} << (twos > 0 ? twos : 0);
  const u128 divisor = powers_of_five[-power] << (twos < 0 ? -twos : 0);
  return divide(dividend, divisor, rounding);
}

// The decimal exponent c of the writing rules: the estimate, lowered by
// one when x / 10^c < 1, that is when x * 10^(6 - c) < 10^6.
int decimal_exponent(Magnitude x) {
  const int estimate = estimated_decimal_exponent(binary_exponent(x));
  const bool below = scale_by_power_of_ten(x, decimal_places - estimate, Rounding::down) < one_million;
  return below ? estimate - 1 : estimate;
}

char* write_unsigned(std::uint64_t value, char* out) {
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) {
    *out++ = reversed[--count];
  }
  return out;
}

// Writes "." and the six decimals of `millionths` (below one million)
// without trailing zeros; writes nothing when they are all zero.
char* write_decimals(std::uint32_t millionths, char* out) {
  if (millionths == 0) {
    return out;
  }
  int count = decimal_places;
  while (millionths % 10 == 0) {
    millionths /= 10;
    --count;
  }
  *out++ = '.';
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + millionths % 10);
    millionths /= 10;
  }
  return out + count;
}

// Rounding m at its sixth decimal place and then taking the digits one by
// one produces exactly the digits of x * 10^6 rounded half up, including
// when the rounding carries into a new leading digit.
char* write_fixed(Magnitude x, char* out) {
  const std::uint64_t millionths = scale_by_power_of_ten(x, decimal_places, Rounding::half_up);
  out = write_unsigned(millionths / one_million, out);
  return write_decimals(static_cast<std::uint32_t>(millionths % one_million), out);
}

// "e", the sign and at least two digits.
char* write_exponent_part(int exponent, char* out) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) {
    *out++ = '0';
  }
  return write_unsigned(static_cast<std::uint64_t>(magnitude), out);
}

// m may lie anywhere in [1, 20), so the seven digits can come out as eight.
// Then m is divided by ten after the half unit was added at the place below
// the seventh digit, which leaves the eighth digit simply cut off.
char* write_with_exponent(Magnitude x, int exponent, char* out) {
  std::uint64_t digits = scale_by_power_of_ten(x, decimal_places - exponent, Rounding::half_up);
  if (digits >= ten_million) {
    digits /= 10;
    ++exponent;
  }
  out = write_unsigned(digits / one_million, out);
  out = write_decimals(static_cast<std::uint32_t>(digits % one_million), out);
  return write_exponent_part(exponent, out);
}

char* write_text(const char* text, char* out) {
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

bool uses_fixed_notation(int exponent) { return exponent >= min_fixed_exponent && exponent <= max_fixed_exponent; }

}  // namespace

char* format_number(float value, char* out) {
  const extended::float_fields::FloatFields fields = extended::float_fields::take_apart(value);
  if (fields.is_nan()) {
    return write_text("nan", out);
  }
  if (fields.negative) {
    *out++ = '-';
  }
  if (fields.is_infinite()) {
    return write_text("inf", out);
  }
  if (fields.is_zero()) {
    *out++ = '0';
    return out;
  }
  const Magnitude x{fields.significand(), fields.exponent()};
  const int exponent = decimal_exponent(x);
  if (uses_fixed_notation(exponent)) {
    return write_fixed(x, out);
  }
  return write_with_exponent(x, exponent, out);
}

}  // namespace numbers
