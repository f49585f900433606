#pragma once

#include <cstring>
#include <type_traits>

namespace extended {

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
