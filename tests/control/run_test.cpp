// Whole runs of the program through the key loop: every screen of the
// worked-examples table from a fresh start, and what passes between one
// screen and the next.
#include <gtest/gtest.h>

#include <string>

#include "console/headless/backend.hpp"
#include "control/program.hpp"
#include "tests/support/worked_examples.hpp"

namespace control {
namespace {

using console::Colours;
using testing_support::worked_examples;
namespace key = console::key;

constexpr Colours gray_on_black{console::light_gray, console::black};
constexpr Colours yellow_on_black{console::yellow, console::black};

// Whole runs through the key loop, for what passes between screens.
struct Run : ::testing::Test {
  console::HeadlessBackend keyboard;
  console::Console con{keyboard};
  std::string row(int number) const { return con.screen().trimmed_row_text(number); }
};

// Every screen of the shared worked-examples table, from a fresh start.
TEST(WorkedExamples, EachScreenShowsAsTheTableHasIt) {
  for (const auto& example : worked_examples()) {
    SCOPED_TRACE(example.name);
    console::HeadlessBackend keyboard;
    console::Console con{keyboard};
    keyboard.type_text(example.typed);
    EXPECT_THROW(run_program(con), console::Quit) << "the keys ran out while the program waited";
    for (int r = 1; r <= console::rows; ++r)
      EXPECT_EQ(con.screen().trimmed_row_text(r), example.rows[r - 1]) << "row " << r;
  }
}

TEST_F(Run, AfterAGeometricScreenAnArithmeticOneIsAllYellow) {
  keyboard.type(key::c);
  keyboard.type_text("1\r2\r3\r4\r");
  keyboard.type(key::a);
  keyboard.type_text("1\r5\r9\r");
  keyboard.type(key::esc);
  EXPECT_EQ(run_program(con), 0);
  EXPECT_EQ(row(12), "    =25");
  for (int r = 1; r <= console::rows; ++r)
    for (int c = 1; c <= console::columns; ++c)
      ASSERT_EQ(con.screen().cell(c, r).colours, yellow_on_black) << c << "," << r;
}

TEST_F(Run, AfterArithmeticScreensOnlyTheMenuRedrawKeepsTheStartColour) {
  keyboard.type(key::b);
  keyboard.type_text("1\r5\r2\r");
  keyboard.type(key::e);  // releases formula b's closing texts, not a redraw
  keyboard.type(key::e);  // the redraw
  keyboard.type(key::esc);
  EXPECT_EQ(run_program(con), 0);
  EXPECT_EQ(keyboard.tones().size(), 1u) << "formula b beeps once; its extra key e did nothing else";
  EXPECT_EQ(con.screen().cell(3, 5).colours, gray_on_black);
  EXPECT_EQ(con.screen().cell(35, 1).colours, (Colours{console::light_blue, console::black}));
}

TEST_F(Run, FormulaBsExtraKeyNeverReachesTheKeyLoop) {
  keyboard.type(key::b);
  keyboard.type_text("1\r5\r2\r");
  keyboard.type(key::esc);  // only releases the closing texts
  keyboard.type(0x2D78);    // x: a beep
  keyboard.type(key::esc);
  EXPECT_EQ(run_program(con), 0);
  EXPECT_EQ(keyboard.tones().size(), 2u);
  EXPECT_EQ(row(10), "=25          Press escape to exit             Press E key to continue");
}

}  // namespace
}  // namespace control
