#pragma once

// Bit-level helpers every part of the numeric code uses: the 128-bit
// unsigned integer the exact arithmetic is done in, its bit width, and
// copy_bits for reading a float's bits as an integer and back.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "extended/unsigned128.hpp"

namespace extended {

// Wide enough for the product of two 64-bit significands: the compiler's
// own 128-bit integer where it has one (64-bit targets), else one of two
// 64-bit halves that gives the same results. PROGRESIJA_PORTABLE_U128 picks
// the second anywhere, so that a 64-bit machine tests it too.
#if defined(__SIZEOF_INT128__) && !defined(PROGRESIJA_PORTABLE_U128)
using u128 = unsigned __int128;
#else
using u128 = Unsigned128;
#endif
constexpr int u128_bits = 128;

// The number of bits `x` needs: 0 for 0, else one more than the place of its
// highest set bit (std::bit_width, which stops at 64 bits).
constexpr int bit_width(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(x));
}

// The object representation of `from` read as a `To` of the same size: the
// bits of a float as an integer and back. (Some standard libraries the core
// is built with have no std::bit_cast yet.)
template <typename To, typename From>
To copy_bits(const From& from) {
  static_assert(sizeof(To) == sizeof(From), "copy_bits needs types of the same size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace extended
