// base^count, rounded once.
//
// The power is built by repeated squaring twice over, on significands of p
// bits: once cutting every product down to p bits, once rounding it up.
// The exact power lies between the two results, so when both round to the
// same Extended that is the correctly rounded power. When they do not, the
// exact power lies very near a rounding boundary, and the work is done
// again with twice the bits. A product that fits in p bits is kept exactly,
// so an exactly representable power, or one exactly halfway between two
// values, comes out exact at the first pass.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "extended/big_unsigned.hpp"
#include "extended/extended.hpp"
#include "extended/parts.hpp"

namespace extended {

using namespace parts;

namespace {

// 128 bits decide all but about one power in 2^25 for a float base (the
// two bounds differ by less than 2 * count * 2^-128 relative, and finite
// powers of floats have counts below 2^38); each doubling of the bits
// makes an undecided case vastly rarer still. At the last precision the
// lower bound is taken as it rounds.
constexpr std::int64_t first_precision = 128;
constexpr std::int64_t last_precision = 8192;

// Once the power is certainly beyond these, so is every later one: the
// powers of a base above 1 only grow, and those of a base below 1 shrink.
constexpr std::int64_t overflow_bit = 16384;    // 2^16384 rounds to infinity
constexpr std::int64_t underflow_bit = -16446;  // below 2^-16446 rounds to 0

// significand * 2^exponent
struct Bound {
  BigUnsigned significand;
  std::int64_t exponent = 0;
};

// Keeps `precision` bits of x, rounding down or up.
void cut(Bound& x, std::int64_t precision, bool upward) {
  const std::int64_t excess = x.significand.bit_length() - precision;
  if (excess <= 0) return;
  const bool inexact = x.significand.shift_right(excess);
  x.exponent += excess;
  if (inexact && upward) {
    x.significand.add_one();
    if (x.significand.bit_length() > precision) {  // it became 2^precision
      x.significand.shift_right(1);
      x.exponent += 1;
    }
  }
}

// x = x * y, cut to `precision` bits. `product` is scratch space.
void multiply_into(Bound& x, const Bound& y, BigUnsigned& product, std::int64_t precision, bool upward) {
  multiply(x.significand, y.significand, product);
  std::swap(x.significand, product);
  x.exponent += y.exponent;
  cut(x, precision, upward);
}

// The bit above the top of |x|: 2^(top - 1) <= x < 2^top.
std::int64_t top_bit(const Bound& x) { return x.significand.bit_length() + x.exponent; }

enum class Outcome { finite, overflow, underflow };

// |base|^count, rounded down or up at every step. Powers of a base above 1
// only grow as the loop goes on, and the bounds with them; below 1 they
// only shrink. So once a bound is past the overflow (or the underflow)
// threshold, its final value is too, and the loop stops there, which also
// keeps the exponents small for any count.
Outcome bound_power(const Parts& base, u128 count, std::int64_t precision, bool upward, Bound& result) {
  // |base| is below 2^(exponent + 64) and at least 2^(exponent + 63).
  const bool growing = base.exponent + significand_bits - 1 >= 0;
  const Bound factor{BigUnsigned(base.significand), base.exponent};
  result = factor;
  BigUnsigned product;
  for (int bit = bit_width(count) - 2; bit >= 0; --bit) {
    multiply_into(result, result, product, precision, upward);
    if (((count >> bit) & 1) != 0) multiply_into(result, factor, product, precision, upward);
    if (growing && top_bit(result) - 1 >= overflow_bit) return Outcome::overflow;
    if (!growing && top_bit(result) <= underflow_bit) return Outcome::underflow;
  }
  return Outcome::finite;
}

Extended rounded(Outcome outcome, const Bound& x) {
  if (outcome == Outcome::overflow) return Extended::from_bits(signed_infinity(false));
  if (outcome == Outcome::underflow) return Extended{};
  // 128 bits and whether anything below them is set decide the rounding.
  constexpr std::int64_t kept = 128;
  Bound top = x;
  const std::int64_t dropped = std::max<std::int64_t>(0, top.significand.bit_length() - kept);
  const bool inexact = top.significand.shift_right(dropped);
  return Extended::nearest(false, top.significand.low_128(), static_cast<int>(top.exponent + dropped), inexact);
}

// |base|^count for a finite nonzero base and a count of at least 1.
Extended magnitude_power(const Parts& base, u128 count) {
  const bool is_one = base.significand == integer_bit && base.exponent == -(significand_bits - 1);
  if (is_one) return Extended(1);
  for (std::int64_t precision = first_precision;; precision *= 2) {
    Bound low;
    Bound high;
    const Outcome low_outcome = bound_power(base, count, precision, false, low);
    if (low_outcome == Outcome::overflow) return Extended::from_bits(signed_infinity(false));
    const Outcome high_outcome = bound_power(base, count, precision, true, high);
    if (high_outcome == Outcome::underflow) return Extended{};
    const Extended below = rounded(low_outcome, low);
    if (below.bits() == rounded(high_outcome, high).bits() || precision >= last_precision) return below;
  }
}

}  // namespace

Extended power(Extended base, u128 count) {
  if (count == 0) return Extended(1);
  const Parts parts = take_apart(base.bits());
  // A NaN comes back as arithmetic gives it back: quiet.
  if (parts.kind == Kind::nan || parts.kind == Kind::unsupported) return base * Extended(1);
  const bool negative = parts.negative && (count & 1) != 0;
  if (parts.kind == Kind::zero) return Extended::from_bits(signed_zero(negative));
  if (parts.kind == Kind::infinite) return Extended::from_bits(signed_infinity(negative));
  const Extended magnitude = magnitude_power(parts, count);
  return negative ? -magnitude : magnitude;
}

}  // namespace extended
