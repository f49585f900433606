// The numbers the page's script shares with the program: the screen and
// its cells, the bits of the modifiers and locks, and how many keys the page
// holds for the program before it runs. The script is read as it is in the
// source tree, so a number changed on one side only fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "console/core/key_buffer.hpp"
#include "console/core/screen.hpp"
#include "console/web/keys.hpp"
#include "console/web/paint.hpp"

namespace console::web {
namespace {

constexpr std::string_view page_script =
#include "page_script.inc"
    ;

// The number a name is set to where the script declares it ("name = 16").
std::optional<long> declared(std::string_view name) {
  const std::regex declaration("\\b" + std::string(name) + "\\s*=\\s*([0-9]+)\\b");
  std::match_results<std::string_view::const_iterator> found;
  if (!std::regex_search(page_script.begin(), page_script.end(), found, declaration)) return std::nullopt;
  return std::stol(found[1].str());
}

TEST(PageConstants, TheScriptsNumbersAreTheProgramsOwn) {
  struct Case {
    const char* name;
    long value;
  };
  const Case cases[] = {
      {"columns", console::columns},
      {"rows", console::rows},
      {"cellWidth", glyph_width},
      {"cellHeight", glyph_height},
      {"shiftBit", modifier_bit::shift},
      {"ctrlBit", modifier_bit::ctrl},
      {"altBit", modifier_bit::alt},
      {"altGraphBit", modifier_bit::alt_graph},
      {"capsLockBit", lock_bit::caps},
      {"numLockBit", lock_bit::num},
      {"earlyKeysCapacity", static_cast<long>(KeyBuffer::capacity)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<long> in_script = declared(c.name);
    ASSERT_TRUE(in_script.has_value()) << "page.js declares no " << c.name;
    EXPECT_EQ(*in_script, c.value);
  }
}

}  // namespace
}  // namespace console::web
