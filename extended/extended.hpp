#pragma once

// Extended, the 64-bit-significand floating-point number in integer code:
// the type and its operations, the decimal reader decimal_to_extended and
// the whole-number power.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "extended/bits.hpp"

namespace extended {

// A binary floating-point number with a 64-bit significand: the x87
// double-extended format, computed with integer arithmetic only, so that
// every platform and compiler gives the same bits (long double is this
// format only on x86 with glibc or mingw; elsewhere it is IEEE quad or
// double).
//
// Values (those of the format):
//   - signed zeros;
//   - normal numbers m * 2^(e - 16446), m a 64-bit significand with its top
//     (integer) bit set, e a 15-bit biased exponent from 1 to 32766: from
//     2^-16382 (about 3.36e-4932) to (2^64 - 1) * 2^16320 (about 1.19e4932);
//   - subnormal numbers m * 2^-16445 with 0 < m < 2^63 (exponent field 0),
//     down to 2^-16445 (about 3.65e-4951), so that underflow is gradual;
//   - signed infinities and NaNs.
// Every float, and every int, is exactly one of them.
//
// Rounding: every operation gives the exact result rounded once to the
// nearest value of the format, ties to the even significand; a result
// beyond the largest value becomes an infinity (from half a place above
// it on), one below half the smallest subnormal a zero with the result's
// sign. This is what the x87 unit does with its default settings (64-bit
// precision, round to nearest, all exceptions masked), and its special
// results are the unit's too:
//   - x - x and x + (-x) are +0; -0 + -0 is -0;
//   - an invalid operation (inf - inf, 0 * inf, 0 / 0, inf / inf) gives
//     the negative quiet NaN with significand 0xC000000000000000;
//   - x / 0 for a nonzero x is an infinity with the sign of the quotient;
//   - a NaN operand gives itself with its quiet bit set (and its own sign,
//     also as the right operand of a subtraction); of two NaNs the quiet
//     one wins, then the larger significand, then the positive sign;
//   - encodings the unit does not support (an exponent field of 1 to 32767
//     with the integer bit clear) count as invalid operands. Exponent field
//     0 with the integer bit set (a pseudo-denormal) reads as 2^-16445 * m.
// No flags are raised and no state is kept: every operation is a pure
// function of its operands.
class Extended {
 public:
  // The format as it is stored in memory: the significand with its explicit
  // integer bit (bit 63), then 16 bits holding the sign (bit 15) and the
  // biased exponent (bits 0 to 14).
  struct Bits {
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;

    friend bool operator==(const Bits&, const Bits&) = default;
  };

  constexpr Extended() = default;  // +0

  // Exact. A signalling NaN becomes quiet, as the unit loads it. Implicit,
  // so that arithmetic on worksheet floats reads as arithmetic.
  Extended(float value);
  Extended(int value);        // exact
  Extended(double) = delete;  // would round: say which precision is meant

  static constexpr Extended from_bits(Bits bits) {
    Extended x;
    x.bits_ = bits;
    return x;
  }
  constexpr Bits bits() const { return bits_; }

  // The nearest value to +-(significand + f) * 2^exponent, where f is 0 when
  // `inexact` is false and some fraction strictly between 0 and 1 when it is
  // true. `inexact` needs a significand of more than 64 significant bits, so
  // that the bit that decides the rounding is among them.
  static Extended nearest(bool negative, u128 significand, int exponent, bool inexact);

  // Rounded to the nearest float, ties to even, through the float subnormals;
  // beyond the largest float, an infinity. A NaN keeps its sign and the top
  // of its significand, and is quiet.
  explicit operator float() const;

  friend Extended operator+(Extended a, Extended b);
  friend Extended operator-(Extended a, Extended b);
  friend Extended operator*(Extended a, Extended b);
  friend Extended operator/(Extended a, Extended b);
  Extended operator-() const;  // flips the sign bit, of a NaN too

  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }

  // NaNs are unordered and unequal to everything; -0 equals +0.
  friend bool operator==(Extended a, Extended b);
  friend std::partial_ordering operator<=>(Extended a, Extended b);

  bool signbit() const { return (bits_.sign_exponent & sign_bit) != 0; }
  bool is_nan() const;
  bool is_infinite() const;

 private:
  static constexpr std::uint16_t sign_bit = 0x8000;
  Bits bits_;
};

Extended abs(Extended x);

// The number `text` stands for, correctly rounded to the nearest Extended
// (ties to even, overflow to an infinity, gradual underflow; a zero keeps
// the text's sign). `text` is an optional sign, digits with an optional
// decimal point (at least one digit on either side of it) and an optional
// exponent ("e" or "E", an optional sign, digits): the grammar of
// decimal_grammar.hpp, which the stream reader follows too. Any number of
// digits, and an exponent of any size: "1e5000" is an infinity and
// "1e-5000" a zero, both with the text's sign. Nothing else may stand in
// `text`, not even blanks; otherwise there is no value (hexadecimal, "inf"
// and "nan" are not numbers here).
//
// Exact for every input: up to 19 digits with a decimal exponent of at
// most 27 take one rounded integer operation; longer or larger numbers are
// worked out with big integers of up to about 40000 bits (about 11520
// digits take part; every digit after them can only tell whether the
// number lies just above what those show, and still counts for that).
std::optional<Extended> decimal_to_extended(std::string_view text);

// base^count, the exact value rounded once to the nearest Extended (ties to
// even, overflow to an infinity, gradual underflow), for every count up to
// 2^128 - 1. A count of 0 gives 1, for every base (a NaN too); otherwise a
// NaN base gives itself, quiet, zeros and infinities follow their signs,
// and a negative base gives a negative power for an odd count.
//
// This is a correctly rounded pow for whole exponents, which the x87 powl
// is not: it can differ from powl in the last place (never by more, in
// every case compared). The power is built by repeated squaring between a
// lower and an upper bound, with 128 bits and more as needed until both
// round alike; it takes about 2 * log2(count) big-integer products, and
// stops early once the result is certainly an overflow or a zero.
Extended power(Extended base, u128 count);

}  // namespace extended
