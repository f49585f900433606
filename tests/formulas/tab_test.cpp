// Numbers typed apart by Tabs, as a row pasted from a spreadsheet comes:
// each Tab separates, so the three numbers answer the three prompts.
#include <gtest/gtest.h>

#include "console/headless/backend.hpp"
#include "formulas/formulas.hpp"

namespace formulas {
namespace {

TEST(TabsBetweenNumbers, AnswerThePromptsInTurn) {
  console::HeadlessBackend keyboard;
  console::Console con{keyboard};
  Worksheet w;
  use_worksheet_numbers(con.cout);
  formulas::clear_whole_screen(con);
  keyboard.type_text("1\t5\t9\r");
  formula_a(con, w);
  EXPECT_EQ(w.a1, 1);
  EXPECT_EQ(w.an, 5);
  EXPECT_EQ(w.v, 9);
  EXPECT_EQ(w.rez, 25);
  EXPECT_EQ(con.screen().trimmed_row_text(4), "    A1 = 1 5 9");
}

}  // namespace
}  // namespace formulas
