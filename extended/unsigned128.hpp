#pragma once

// A 128-bit unsigned integer made of two 64-bit halves, for compilers that
// have no unsigned __int128 (those for 32-bit targets: i386, armhf). It
// behaves as unsigned __int128 does wherever the arithmetic uses it:
// arithmetic modulo 2^128, conversion from any integer (a negative one
// wraps), explicit conversion to a narrower integer keeping the low bits,
// and from a float truncating toward zero.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace extended {

class Unsigned128 {
 public:
  constexpr Unsigned128() = default;

  template <std::integral T>
  constexpr Unsigned128(T value)  // NOLINT(google-explicit-constructor): as a built-in integer
      : high_(sign_fill(value)), low_(static_cast<std::uint64_t>(value)) {}

  // The whole part of a value that is not negative and below 2^128.
  template <std::floating_point T>
  constexpr explicit Unsigned128(T value) {
    constexpr T two_to_64 = static_cast<T>(18446744073709551616.0L);
    if (value >= two_to_64) {
      high_ = static_cast<std::uint64_t>(value / two_to_64);
      value -= static_cast<T>(high_) * two_to_64;
    }
    low_ = static_cast<std::uint64_t>(value);
  }

  static constexpr Unsigned128 from_halves(std::uint64_t high, std::uint64_t low) {
    Unsigned128 result;
    result.high_ = high;
    result.low_ = low;
    return result;
  }

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }

  template <std::integral T>
  requires(!std::same_as<T, bool>) constexpr explicit operator T() const { return static_cast<T>(low_); }
  constexpr explicit operator bool() const { return (high_ | low_) != 0; }

  friend constexpr bool operator==(const Unsigned128&, const Unsigned128&) = default;
  // The high half is declared first, so the members compare in the order of
  // their weight.
  friend constexpr std::strong_ordering operator<=>(const Unsigned128&, const Unsigned128&) = default;

  friend constexpr Unsigned128 operator+(Unsigned128 a, Unsigned128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    return from_halves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr Unsigned128 operator-(Unsigned128 a, Unsigned128 b) {
    return from_halves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  constexpr Unsigned128 operator-() const { return Unsigned128{} - *this; }
  constexpr Unsigned128 operator~() const { return from_halves(~high_, ~low_); }

  friend constexpr Unsigned128 operator*(Unsigned128 a, Unsigned128 b) {
    Unsigned128 product = full_product(a.low_, b.low_);
    product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return product;
  }

  friend constexpr Unsigned128 operator/(Unsigned128 a, Unsigned128 b) {
    Unsigned128 remainder;
    return divide(a, b, remainder);
  }
  friend constexpr Unsigned128 operator%(Unsigned128 a, Unsigned128 b) {
    Unsigned128 remainder;
    divide(a, b, remainder);
    return remainder;
  }

  friend constexpr Unsigned128 operator&(Unsigned128 a, Unsigned128 b) {
    return from_halves(a.high_ & b.high_, a.low_ & b.low_);
  }
  friend constexpr Unsigned128 operator|(Unsigned128 a, Unsigned128 b) {
    return from_halves(a.high_ | b.high_, a.low_ | b.low_);
  }
  friend constexpr Unsigned128 operator^(Unsigned128 a, Unsigned128 b) {
    return from_halves(a.high_ ^ b.high_, a.low_ ^ b.low_);
  }

  // Shifts by 0 to 127 places, as for the built-in type.
  constexpr Unsigned128 operator<<(int places) const {
    if (places == 0) return *this;
    if (places >= half_bits) return from_halves(low_ << (places - half_bits), 0);
    return from_halves((high_ << places) | (low_ >> (half_bits - places)), low_ << places);
  }
  constexpr Unsigned128 operator>>(int places) const {
    if (places == 0) return *this;
    if (places >= half_bits) return from_halves(0, high_ >> (places - half_bits));
    return from_halves(high_ >> places, (low_ >> places) | (high_ << (half_bits - places)));
  }

  constexpr Unsigned128& operator+=(Unsigned128 b) { return *this = *this + b; }
  constexpr Unsigned128& operator-=(Unsigned128 b) { return *this = *this - b; }
  constexpr Unsigned128& operator*=(Unsigned128 b) { return *this = *this * b; }
  constexpr Unsigned128& operator/=(Unsigned128 b) { return *this = *this / b; }
  constexpr Unsigned128& operator%=(Unsigned128 b) { return *this = *this % b; }
  constexpr Unsigned128& operator&=(Unsigned128 b) { return *this = *this & b; }
  constexpr Unsigned128& operator|=(Unsigned128 b) { return *this = *this | b; }
  constexpr Unsigned128& operator^=(Unsigned128 b) { return *this = *this ^ b; }
  constexpr Unsigned128& operator<<=(int places) { return *this = *this << places; }
  constexpr Unsigned128& operator>>=(int places) { return *this = *this >> places; }
  constexpr Unsigned128& operator++() { return *this += 1; }
  constexpr Unsigned128& operator--() { return *this -= 1; }
  constexpr Unsigned128 operator++(int) {
    const Unsigned128 before = *this;
    ++*this;
    return before;
  }
  constexpr Unsigned128 operator--(int) {
    const Unsigned128 before = *this;
    --*this;
    return before;
  }

  // The number of bits the value needs: 0 for 0.
  constexpr int width() const { return high_ != 0 ? half_bits + std::bit_width(high_) : std::bit_width(low_); }

 private:
  static constexpr int half_bits = 64;

  // The high half of a negative value widened: all ones.
  template <std::integral T>
  static constexpr std::uint64_t sign_fill(T value) {
    if constexpr (std::is_signed_v<T>) {
      if (value < 0) return ~std::uint64_t{0};
    }
    return 0;
  }

  // a * b in full, from four products of 32-bit quarters.
  static constexpr Unsigned128 full_product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t quarter_mask = 0xFFFFFFFF;
    const std::uint64_t a_low = a & quarter_mask, a_high = a >> 32;
    const std::uint64_t b_low = b & quarter_mask, b_high = b >> 32;
    const std::uint64_t low_low = a_low * b_low;
    const std::uint64_t low_high = a_low * b_high;
    const std::uint64_t high_low = a_high * b_low;
    const std::uint64_t high_high = a_high * b_high;
    // The middle column: at most 3 * (2^32 - 1), no overflow.
    const std::uint64_t middle = (low_low >> 32) + (low_high & quarter_mask) + (high_low & quarter_mask);
    return from_halves(high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
                       (middle << 32) | (low_low & quarter_mask));
  }

  // Schoolbook division one bit at a time, from the divisor's width up; a
  // dividend and divisor of one half each take the machine's division.
  // Returns the quotient, and the remainder in `remainder`.
  static constexpr Unsigned128 divide(Unsigned128 dividend, Unsigned128 divisor, Unsigned128& remainder) {
    if (dividend.high_ == 0 && divisor.high_ == 0) {
      remainder = from_halves(0, dividend.low_ % divisor.low_);
      return from_halves(0, dividend.low_ / divisor.low_);
    }
    remainder = dividend;
    Unsigned128 quotient;
    if (dividend < divisor) return quotient;
    const int shift = dividend.width() - divisor.width();
    Unsigned128 step = divisor << shift;
    for (int place = shift; place >= 0; --place) {
      if (remainder >= step) {
        remainder -= step;
        quotient |= Unsigned128{1} << place;
      }
      step >>= 1;
    }
    return quotient;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

}  // namespace extended
