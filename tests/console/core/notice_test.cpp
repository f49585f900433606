// The notice shown instead of the screen in a window too small for it: in
// each edition's words for that window, cut to the window's width.

#include "console/core/notice.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using console::ConsoleSize;

TEST(TooSmallNotice, NamesTheWindowInTheEditionsWordsCutToItsWidth) {
  struct Case {
    const char* what;
    std::array<std::string, 2> notice;
    std::array<std::string, 2> expected;
  };
  const std::array cases = {
      Case{"a terminal of 60x20",
           console::too_small_notice(ConsoleSize{60, 20}),
           {"progresija needs a terminal of 80x25 or more.", "This one is 60x20."}},
      Case{"a console window of 79x25",
           console::too_small_notice(ConsoleSize{79, 25}, "a console window"),
           {"progresija needs a console window of 80x25 or more.", "This one is 79x25."}},
      Case{"a console window 20 columns wide",
           console::too_small_notice(ConsoleSize{20, 5}, "a console window"),
           {"progresija needs a c", "This one is 20x5."}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.notice, c.expected) << c.what;
}

}  // namespace
