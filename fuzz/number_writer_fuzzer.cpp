// Fuzz target for format_number: the input is a float bit pattern (up to
// four bytes, little end first, missing bytes zero), and the text written
// for it must keep the writing rules checked in writer_property.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "fuzz/writer_property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < size && i < 4; ++i) bits |= std::uint32_t{data[i]} << (8 * i);

  std::array<char, numbers::max_number_chars + 8> buffer;
  std::string_view text;
  if (const char* broken = fuzz::write_and_check(bits, text, buffer)) {
    fuzz::fail("format_number for bits 0x%08x wrote \"%.*s\": %s", bits, static_cast<int>(text.size()), text.data(),
               broken);
  }
  return 0;
}
