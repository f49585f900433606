// Extended's arithmetic: rounding once to 64 bits, the four operations with
// the x87 unit's special results, comparison, and the conversions from
// float and int and to float. The decimal reader and the power are in
// decimal.cpp and power.cpp.

#include "extended/extended.hpp"

#include <cstdint>

#include "extended/bits.hpp"
#include "extended/float_fields.hpp"
#include "extended/parts.hpp"

namespace extended {

using namespace parts;

namespace {

// The negative quiet NaN the unit gives for an invalid operation.
constexpr Extended::Bits invalid_result{integer_bit | quiet_bit, max_biased_exponent | sign_mask};

// A float's fraction sits in a significand just below its integer bit.
constexpr int float_fraction_shift = significand_bits - 1 - float_fields::fraction_bits;

// A significand of `precision` bits (fewer for a subnormal) with the
// exponent of its lowest bit.
struct Rounded {
  u128 significand;
  int exponent;
};

// Rounds (significand + f) * 2^exponent, f as for Extended::nearest, to
// `precision` bits, ties to even, with no lowest-bit exponent below
// `lowest_exponent` (where the subnormals of a format lie). The result may
// be zero; its significand is below 2^precision.
Rounded round_significand(u128 significand, int exponent, bool inexact, int precision, int lowest_exponent) {
  int result_exponent = exponent + bit_width(significand) - precision;
  if (result_exponent < lowest_exponent) result_exponent = lowest_exponent;
  const int shift = result_exponent - exponent;
  if (shift <= 0) return {significand << -shift, result_exponent};
  // Less than half of the lowest bit kept: nothing is kept.
  if (shift > u128_bits) return {0, result_exponent};

  const u128 kept = shift == u128_bits ? 0 : significand >> shift;
  const u128 dropped = shift == u128_bits ? significand : significand & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  const bool round_up = dropped > half || (dropped == half && (inexact || (kept & 1) != 0));
  if (!round_up) return {kept, result_exponent};
  const u128 up = kept + 1;
  if ((up >> precision) != 0) return {up >> 1, result_exponent + 1};  // 2^precision
  return {up, result_exponent};
}

Extended make(Extended::Bits bits) { return Extended::from_bits(bits); }

std::uint16_t sign_field(bool negative) { return negative ? sign_mask : 0; }

// The NaN with this sign and significand, made quiet.
Extended::Bits quiet_nan(bool negative, std::uint64_t significand) {
  return {significand | quiet_bit, static_cast<std::uint16_t>(max_biased_exponent | sign_field(negative))};
}

// The NaN an operation with NaN operands gives.
Extended nan_result(const Parts& a, const Parts& b) {
  if (a.kind == Kind::unsupported || b.kind == Kind::unsupported) return make(invalid_result);
  const auto quiet = [](const Parts& nan) { return quiet_nan(nan.negative, nan.significand); };
  if (a.kind != Kind::nan) return make(quiet(b));
  if (b.kind != Kind::nan) return make(quiet(a));
  const bool a_quiet = (a.significand & quiet_bit) != 0;
  const bool b_quiet = (b.significand & quiet_bit) != 0;
  if (a_quiet != b_quiet) return make(quiet(a_quiet ? a : b));
  if (a.significand != b.significand) return make(quiet(a.significand > b.significand ? a : b));
  return make(quiet(a.negative ? b : a));
}

bool is_nan_kind(const Parts& x) { return x.kind == Kind::nan || x.kind == Kind::unsupported; }

// Room above a significand placed for adding: the sum may carry one bit.
constexpr int addend_shift = 62;

// a + b, or a - b when `subtract`: a NaN passes through with its own sign.
Extended add_parts(Parts a, Parts b, bool subtract) {
  if (is_nan_kind(a) || is_nan_kind(b)) return nan_result(a, b);
  if (subtract) b.negative = !b.negative;
  if (a.kind == Kind::infinite || b.kind == Kind::infinite) {
    if (a.kind == Kind::infinite && b.kind == Kind::infinite && a.negative != b.negative) {
      return make(invalid_result);
    }
    return make(signed_infinity(a.kind == Kind::infinite ? a.negative : b.negative));
  }
  if (a.kind == Kind::zero && b.kind == Kind::zero) return make(signed_zero(a.negative && b.negative));
  if (b.kind == Kind::zero) return Extended::nearest(a.negative, a.significand, a.exponent, false);
  if (a.kind == Kind::zero) return Extended::nearest(b.negative, b.significand, b.exponent, false);

  // Make a the larger in magnitude.
  if (b.exponent > a.exponent || (b.exponent == a.exponent && b.significand > a.significand)) {
    const Parts larger = b;
    b = a;
    a = larger;
  }
  const u128 large = u128{a.significand} << addend_shift;
  const int distance = a.exponent - b.exponent;
  u128 small = 0;
  bool inexact = false;
  if (distance < u128_bits) {
    const u128 placed = u128{b.significand} << addend_shift;
    small = placed >> distance;
    inexact = distance > 0 && (placed & ((u128{1} << distance) - 1)) != 0;
  } else {
    inexact = true;  // far below the lowest bit of a
  }
  const int exponent = a.exponent - addend_shift;
  if (a.negative == b.negative) return Extended::nearest(a.negative, large + small, exponent, inexact);
  // large - (small + f) = (large - small - 1) + (1 - f), and 1 - f is again
  // a fraction strictly between 0 and 1.
  const u128 difference = large - small - (inexact ? 1 : 0);
  if (difference == 0 && !inexact) return make(signed_zero(false));
  return Extended::nearest(a.negative, difference, exponent, inexact);
}

}  // namespace

Extended::Extended(float value) {
  const float_fields::FloatFields f = float_fields::take_apart(value);
  if (f.is_infinite()) {
    bits_ = signed_infinity(f.negative);
  } else if (f.is_nan()) {
    bits_ = quiet_nan(f.negative, integer_bit | (std::uint64_t{f.fraction} << float_fraction_shift));
  } else {
    *this = nearest(f.negative, f.significand(), f.exponent(), false);
  }
}

Extended::Extended(int value) {
  const bool negative = value < 0;
  // Through a wider type, so that the most negative int has a magnitude.
  const std::int64_t wide = value;
  *this = nearest(negative, static_cast<std::uint64_t>(negative ? -wide : wide), 0, false);
}

Extended Extended::nearest(bool negative, u128 significand, int exponent, bool inexact) {
  if (significand == 0) return make(signed_zero(negative));
  const Rounded r = round_significand(significand, exponent, inexact, significand_bits, min_exponent);
  if (r.significand == 0) return make(signed_zero(negative));
  const auto m = static_cast<std::uint64_t>(r.significand);
  if ((m & integer_bit) == 0) return make({m, sign_field(negative)});  // subnormal
  const int biased = r.exponent + exponent_offset;
  if (biased >= max_biased_exponent) return make(signed_infinity(negative));
  return make({m, static_cast<std::uint16_t>(biased | sign_field(negative))});
}

Extended::operator float() const {
  using float_fields::put_together;
  const Parts x = take_apart(bits_);
  switch (x.kind) {
    case Kind::zero: return put_together(x.negative, 0, 0);
    case Kind::infinite: return put_together(x.negative, float_fields::max_biased_exponent, 0);
    case Kind::unsupported: return static_cast<float>(make(invalid_result));
    case Kind::nan: {
      const auto fraction = static_cast<std::uint32_t>((x.significand | quiet_bit) >> float_fraction_shift);
      return put_together(x.negative, float_fields::max_biased_exponent, fraction);
    }
    case Kind::finite: break;
  }
  const Rounded r =
      round_significand(x.significand, x.exponent, false, float_fields::precision, float_fields::min_exponent);
  const auto f = static_cast<std::uint32_t>(r.significand);
  if ((f & float_fields::integer_bit) == 0) return put_together(x.negative, 0, f);  // subnormal or zero
  const int biased = r.exponent + float_fields::exponent_offset;
  if (biased >= static_cast<int>(float_fields::max_biased_exponent)) {
    return put_together(x.negative, float_fields::max_biased_exponent, 0);
  }
  return put_together(x.negative, static_cast<std::uint32_t>(biased), f);  // f's integer bit is implicit
}

Extended operator+(Extended a, Extended b) { return add_parts(take_apart(a.bits_), take_apart(b.bits_), false); }

Extended operator-(Extended a, Extended b) { return add_parts(take_apart(a.bits_), take_apart(b.bits_), true); }

Extended operator*(Extended a, Extended b) {
  const Parts x = take_apart(a.bits_);
  const Parts y = take_apart(b.bits_);
  if (is_nan_kind(x) || is_nan_kind(y)) return nan_result(x, y);
  const bool negative = x.negative != y.negative;
  if (x.kind == Kind::infinite || y.kind == Kind::infinite) {
    if (x.kind == Kind::zero || y.kind == Kind::zero) return make(invalid_result);
    return make(signed_infinity(negative));
  }
  if (x.kind == Kind::zero || y.kind == Kind::zero) return make(signed_zero(negative));
  return Extended::nearest(negative, u128{x.significand} * y.significand, x.exponent + y.exponent, false);
}

Extended operator/(Extended a, Extended b) {
  const Parts x = take_apart(a.bits_);
  const Parts y = take_apart(b.bits_);
  if (is_nan_kind(x) || is_nan_kind(y)) return nan_result(x, y);
  const bool negative = x.negative != y.negative;
  if (x.kind == Kind::infinite) {
    return y.kind == Kind::infinite ? make(invalid_result) : make(signed_infinity(negative));
  }
  if (y.kind == Kind::infinite) return make(signed_zero(negative));
  if (y.kind == Kind::zero) return x.kind == Kind::zero ? make(invalid_result) : make(signed_infinity(negative));
  if (x.kind == Kind::zero) return make(signed_zero(negative));

  // Both significands have their top bit set, so the first quotient has 64
  // or 65 bits; two more bits from the remainder give the rounding bit, and
  // what remains after them tells whether the quotient is exact.
  constexpr int extra_bits = 2;
  const u128 numerator = u128{x.significand} << significand_bits;
  const u128 quotient = numerator / y.significand;
  const u128 remainder = (numerator % y.significand) << extra_bits;
  const u128 more = remainder / y.significand;
  const bool inexact = remainder % y.significand != 0;
  return Extended::nearest(negative, (quotient << extra_bits) | more,
                           x.exponent - y.exponent - significand_bits - extra_bits, inexact);
}

Extended Extended::operator-() const {
  Bits flipped = bits_;
  flipped.sign_exponent ^= sign_mask;
  return make(flipped);
}

std::partial_ordering operator<=>(Extended a, Extended b) {
  const Parts x = take_apart(a.bits_);
  const Parts y = take_apart(b.bits_);
  if (is_nan_kind(x) || is_nan_kind(y)) return std::partial_ordering::unordered;
  if (x.kind == Kind::zero && y.kind == Kind::zero) return std::partial_ordering::equivalent;
  if (x.negative != y.negative) {
    return x.negative ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  // Same sign: order the magnitudes, then turn them round for negatives.
  const auto rank = [](const Parts& p) { return p.kind == Kind::zero ? 0 : p.kind == Kind::finite ? 1 : 2; };
  std::partial_ordering magnitude = rank(x) <=> rank(y);
  if (magnitude == 0 && x.kind == Kind::finite) {
    magnitude = x.exponent != y.exponent ? x.exponent <=> y.exponent : x.significand <=> y.significand;
  }
  if (!x.negative) return magnitude;
  return magnitude == std::partial_ordering::less      ? std::partial_ordering::greater
         : magnitude == std::partial_ordering::greater ? std::partial_ordering::less
                                                       : magnitude;
}

bool operator==(Extended a, Extended b) { return (a <=> b) == 0; }

bool Extended::is_nan() const { return is_nan_kind(take_apart(bits_)); }

bool Extended::is_infinite() const { return take_apart(bits_).kind == Kind::infinite; }

Extended abs(Extended x) { return x.signbit() ? -x : x; }

}  // namespace extended
