// A Tab in a typed line: one blank on the screen and in the line, as Space
// is, however it was typed (the Tab key, Ctrl-I, or pasted).
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.hpp"
#include "console/headless/backend.hpp"

namespace console {
namespace {

TEST(LineInputTab, IsOneBlankOnTheLineAndInIt) {
  struct Case {
    std::string typed;
    std::string line;
  };
  const Case cases[] = {
      {"1\t5\t9\r", "1 5 9\n"},
      {"\t7\r", " 7\n"},
      {"1\t\t2\r", "1  2\n"},
      {"12\t\b3\r", "123\n"},  // Backspace takes the blank back
  };
  for (const Case& c : cases) {
    HeadlessBackend keyboard;
    Console con{keyboard};
    keyboard.type_text(c.typed);
    EXPECT_EQ(con.read_line(), c.line) << testing::PrintToString(c.typed);
    EXPECT_EQ(con.screen().trimmed_row_text(1), c.line.substr(0, c.line.size() - 1));
    EXPECT_EQ(con.screen().cursor_row(), 2);
  }
}

TEST(LineInputTab, SeparatesTheNumbersTheStreamReads) {
  HeadlessBackend keyboard;
  Console con{keyboard};
  keyboard.type_text("1\t5\t9\r");
  float first = 0, second = 0, third = 0;
  con.cin >> first >> second >> third;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 5);
  EXPECT_EQ(third, 9);
}

}  // namespace
}  // namespace console
