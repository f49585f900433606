// BigUnsigned's operations on 64-bit limbs, schoolbook style: the sizes
// met here (at most some 40000 bits) are too small for faster products to
// pay off.

#include "extended/big_unsigned.hpp"

#include <algorithm>
#include <bit>

namespace extended {

namespace {

// Values are little-endian vectors of limbs in which zero is the empty vector, and each operation
// works in place on that vector. Carries and borrows travel from the lowest limb upward, with u128
// holding the intermediate products. Operations that can leave zero limbs on top end in trim(),
// because bit_length() and the ordering trust the top limb to be nonzero.
constexpr int limb_bits = 64;

// The largest power of five that fits in a limb.
constexpr int five_powers_per_limb = 27;
constexpr std::uint64_t power_of_five(int count) {
  std::uint64_t power = 1;
  for (int i = 0; i < count; ++i) power *= 5;
  return power;
}

}  // namespace

BigUnsigned::BigUnsigned(u128 value) {
  limbs_ = {static_cast<std::uint64_t>(value), static_cast<std::uint64_t>(value >> limb_bits)};
  trim();
}

void BigUnsigned::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

std::int64_t BigUnsigned::bit_length() const {
  if (limbs_.empty()) return 0;
  return static_cast<std::int64_t>(limbs_.size() - 1) * limb_bits + std::bit_width(limbs_.back());
}

// Even the largest limb, factor and carry give (2^64 - 1) * 2^64, which fits in u128. On an empty
// value the loop does nothing and the addend becomes the first limb.
void BigUnsigned::multiply_add(std::uint64_t factor, std::uint64_t addend) {
  std::uint64_t carry = addend;
  for (std::uint64_t& limb : limbs_) {
    const u128 wide = u128{limb} * factor + carry;
    limb = static_cast<std::uint64_t>(wide);
    carry = static_cast<std::uint64_t>(wide >> limb_bits);
  }
  if (carry != 0) limbs_.push_back(carry);
  trim();
}

// Multiplies in steps of 5^27, then by what is left: a count of 60 takes 27, 27 and 6.
void BigUnsigned::multiply_by_power_of_five(std::int64_t count) {
  for (; count >= five_powers_per_limb; count -= five_powers_per_limb) {
    multiply_add(power_of_five(five_powers_per_limb), 0);
  }
  multiply_add(power_of_five(static_cast<int>(count)), 0);
}

void BigUnsigned::shift_left(std::int64_t bits) {
  if (limbs_.empty() || bits == 0) return;
  const auto whole = static_cast<std::size_t>(bits / limb_bits);
  const int part = static_cast<int>(bits % limb_bits);
  // A shift by whole limbs skips this step, since limb >> 64 would be undefined.
  if (part != 0) {
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs_) {
      const std::uint64_t next = limb >> (limb_bits - part);
      limb = (limb << part) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  limbs_.insert(limbs_.begin(), whole, 0);
}

bool BigUnsigned::shift_right(std::int64_t bits) {
  if (limbs_.empty() || bits == 0) return false;
  const auto whole = static_cast<std::size_t>(bits / limb_bits);
  const int part = static_cast<int>(bits % limb_bits);
  if (whole >= limbs_.size()) {
    limbs_.clear();
    return true;  // the value was not zero
  }
  bool dropped = std::any_of(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole),
                             [](std::uint64_t limb) { return limb != 0; });
  limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
  if (part != 0) {
    // The lost bits must be tested before the loop overwrites the lowest limb.
    dropped = dropped || (limbs_.front() & ((std::uint64_t{1} << part) - 1)) != 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t above = i + 1 < limbs_.size() ? limbs_[i + 1] << (limb_bits - part) : 0;
      limbs_[i] = (limbs_[i] >> part) | above;
    }
  }
  trim();
  return dropped;
}

void BigUnsigned::add_one() {
  for (std::uint64_t& limb : limbs_) {
    // A limb that wraps to zero carries into the next; if all wrap, or there are none, a new top
    // limb of 1 is added.
    if (++limb != 0) return;
  }
  limbs_.push_back(1);
}

void BigUnsigned::subtract(const BigUnsigned& other) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    const std::uint64_t taken = i < other.limbs_.size() ? other.limbs_[i] : 0;
    const std::uint64_t difference = limbs_[i] - taken - borrow;
    // This needs the limb's old value and the incoming borrow, so it comes before the store. For
    // {0, 1} - {1}, the low limb becomes 2^64 - 1 and borrows, and the upper one becomes 0 and is
    // trimmed.
    borrow = (limbs_[i] < taken || (limbs_[i] == taken && borrow != 0)) ? 1 : 0;
    limbs_[i] = difference;
  }
  trim();
}

u128 BigUnsigned::low_128() const {
  u128 value = 0;
  if (!limbs_.empty()) value = limbs_[0];
  if (limbs_.size() > 1) value |= u128{limbs_[1]} << limb_bits;
  return value;
}

std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b) {
  // More limbs means a larger value only because the top limb is never zero.
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
  for (std::size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
  }
  return std::strong_ordering::equal;
}

void multiply(const BigUnsigned& a, const BigUnsigned& b, BigUnsigned& product) {
  product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
  for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
      // The sum is at most (2^64 - 1)^2 + 2 * (2^64 - 1) = 2^128 - 1, so it cannot overflow.
      const u128 wide = u128{a.limbs_[i]} * b.limbs_[j] + product.limbs_[i + j] + carry;
      product.limbs_[i + j] = static_cast<std::uint64_t>(wide);
      carry = static_cast<std::uint64_t>(wide >> limb_bits);
    }
    // Earlier rows have not reached this limb, so the carry is stored, not added.
    product.limbs_[i + b.limbs_.size()] = carry;
  }
  product.trim();
}

}  // namespace extended
