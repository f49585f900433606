// Fuzz target for format_number: the input is a float bit pattern (up to
// four bytes, little end first, missing bytes zero), and the text written
// for it must be the one the writer's reference
// (tests/support/number_writer_reference.hpp) allows.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "tests/support/number_writer_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < size && i < 4; ++i) bits |= std::uint32_t{data[i]} << (8 * i);

  testing_support::NumberBuffer buffer;
  std::string_view text;
  if (const char* broken = testing_support::write_and_check(bits, text, buffer)) {
    fuzz::fail("format_number for bits 0x%08x wrote \"%.*s\": %s", bits, static_cast<int>(text.size()), text.data(),
               broken);
  }
  return 0;
}
