#pragma once

// BigUnsigned, the arbitrary-size unsigned integer that the exact decimal
// reading and the power fall back on when 128 bits are not enough.

#include <compare>
#include <cstdint>
#include <vector>

#include "extended/bits.hpp"

namespace extended {

// An unsigned integer of any size, with just the operations the exact
// decimal reading and the power need.
class BigUnsigned {
 public:
  BigUnsigned() = default;
  explicit BigUnsigned(u128 value);

  bool is_zero() const { return limbs_.empty(); }
  std::int64_t bit_length() const;

  // this = this * factor + addend
  void multiply_add(std::uint64_t factor, std::uint64_t addend);
  void multiply_by_power_of_five(std::int64_t count);
  void shift_left(std::int64_t bits);
  // Drops the lowest `bits` bits; tells whether any of them was set.
  bool shift_right(std::int64_t bits);
  void add_one();
  // this = this - other; other must not be larger.
  void subtract(const BigUnsigned& other);

  // The value, when it has at most 128 bits.
  u128 low_128() const;

  friend std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b);
  friend bool operator==(const BigUnsigned& a, const BigUnsigned& b) = default;

  // product = a * b; product must be neither a nor b. Its storage is reused.
  friend void multiply(const BigUnsigned& a, const BigUnsigned& b, BigUnsigned& product);

 private:
  void trim();

  std::vector<std::uint64_t> limbs_;  // least significant first, no zero limb on top
};

}  // namespace extended
