// The four calculation screens: their worked examples row by row, the
// colours they leave, the reading mistakes they recover from, and the
// awkward inputs of the geometric formulas.
#include "formulas/formulas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "console/headless/backend.hpp"
#include "tests/support/worked_examples.hpp"

namespace formulas {
namespace {

using console::Colours;
using testing_support::worked_example;
namespace key = console::key;

// Drives each calculation screen from typed text to finished picture. A test queues its answers on
// the headless keyboard, calls one formula with the shared console and worksheet, then reads back
// screen rows, cell colours and worksheet results. The keys have to be queued before the call,
// because the formula takes its input while it runs. Each test gets a new fixture, but a second
// run inside one test meets the colours and worksheet the first one left.
constexpr Colours gray_on_black{console::light_gray, console::black};
constexpr Colours yellow_on_black{console::yellow, console::black};

struct FormulaScreen : ::testing::Test {
  console::HeadlessBackend keyboard;
  // Built on keyboard, so it must be declared after it: members are constructed in this order and
  // destroyed in reverse.
  console::Console con{keyboard};
  Worksheet w;

  FormulaScreen() {
    use_worksheet_numbers(con.cout);
    con.window(1, 1, 80, 25);
    // Set before clrscr, which fills the window with the current colours; the colour tests count
    // on gray on black as the start.
    con.textbackground(console::black);
    con.clrscr();
  }

  std::string row(int number) const { return con.screen().trimmed_row_text(number); }

  std::array<std::string, console::rows> screen_rows() const {
    std::array<std::string, console::rows> rows;
    // Screen rows count from 1, the array from 0.
    for (int r = 1; r <= console::rows; ++r) rows[r - 1] = row(r);
    return rows;
  }

  // Rows `first` onwards, trimmed, as one text per row.
  std::vector<std::string> rows_from(int first, int count) const {
    std::vector<std::string> result;
    for (int k = 0; k < count; ++k) result.push_back(row(first + k));
    return result;
  }

  // Whether every cell of the screen, text and blanks, shows `colours`.
  bool all_cells(Colours colours) const {
    for (int r = 1; r <= console::rows; ++r)
      for (int c = 1; c <= console::columns; ++c)
        if (con.screen().cell(c, r).colours != colours) return false;
    return true;
  }
};

// The worksheet keeps the steps as well as the sum: 1 + 9 = 10 in rez2, 10 : 2 = 5 in rez3 and 5 *
// 5 = 25 in rez.
TEST_F(FormulaScreen, AWorkedExample) {
  keyboard.type_text("1\r5\r9\r");
  formula_a(con, w);
  EXPECT_EQ(screen_rows(), worked_example("a").rows);
  EXPECT_TRUE(all_cells(gray_on_black));
  EXPECT_EQ(w.rez, 25);
  EXPECT_EQ(w.rez2, 10);
  EXPECT_EQ(w.rez3, 5);
}

TEST_F(FormulaScreen, AThreeNumbersOnOneLineAnswerThreePrompts) {
  // Nothing echoes a number read from the same line, so each later prompt
  // runs on into the text that follows it.
  keyboard.type_text("1 5 9\r");
  formula_a(con, w);
  // With answers on separate lines the working starts on row 9. Here two line ends are missing, so
  // it starts on row 7 and the sum lands on row 10, not 12.
  EXPECT_EQ(rows_from(4, 5),
            (std::vector<std::string>{"    A1 = 1 5 9", "    Ievadiet An:", "    An =     Ievadiet A[5] vertibu:",
                                      "    A[5]=    S[5]=(1+9):2*5=", "    =10:2*5="}));
  EXPECT_EQ(row(9), "    =5*5=");
  EXPECT_EQ(row(10), "    =25");
  EXPECT_EQ(keyboard.frames().size(), 1u);  // only the first prompt waited
}

// The count enters the product unrounded: (1 + 9) : 2 * 2.5 = 12.5. The second run finds its sum
// on row 12 again, so it starts from the top of the screen, and a count of 0 gives 0.
TEST_F(FormulaScreen, AFractionalAndZeroCounts) {
  keyboard.type_text("1\r2.5\r9\r");
  formula_a(con, w);
  EXPECT_EQ(row(7), "    Ievadiet A[2.5] vertibu:");
  EXPECT_EQ(row(9), "    S[2.5]=(1+9):2*2.5=");
  EXPECT_EQ(row(12), "    =12.5");
  keyboard.type_text("3\r0\r4\r");
  formula_a(con, w);
  EXPECT_EQ(row(12), "    =0");
}

TEST_F(FormulaScreen, BWorkedExampleWaitsForAKeyBeforeTheClosingTexts) {
  keyboard.type_text("1\r5\r2\r");
  // The key comes a second late, so the formula has to wait for it and that wait leaves a frame to
  // look at.
  keyboard.type(key::esc, std::chrono::milliseconds(1000));
  formula_b(con, w);
  // The last frame is the screen at the last wait, with the sum out: 2*1 + (5-1)*2 = 10, and 10 :
  // 2 * 5 = 25.
  const console::Screen& before_key = keyboard.frames().back();
  EXPECT_EQ(before_key.trimmed_row_text(10), "=25");
  EXPECT_EQ(screen_rows(), worked_example("b").rows);
  // bioskey(1) looks for a waiting key without taking it, and 0 means there is none.
  EXPECT_EQ(con.bioskey(1), 0) << "the key that released the texts was taken";
  EXPECT_EQ(w.rez3, 10);
}

TEST_F(FormulaScreen, BOneTermIsTheFirstTermWhateverTheDifference) {
  // The x after the last line end is the key that releases the closing texts.
  keyboard.type_text("4\r1\r100\rx");
  formula_b(con, w);
  EXPECT_EQ(row(7), "S1=(2*4+(1-1)*100):2*1=");
  EXPECT_EQ(row(8), "=(2*4+0):2*1=");
  // Just the start is compared, because the row is read after the closing texts have been written.
  EXPECT_EQ(row(10).substr(0, 2), "=4");
}

TEST_F(FormulaScreen, CWorkedExampleWithItsYellowHeader) {
  keyboard.type_text("1\r2\r3\r4\r");
  formula_c(con, w);
  EXPECT_EQ(screen_rows(), worked_example("c").rows);
  EXPECT_EQ(con.screen().cell(1, 1).colours, yellow_on_black);
  EXPECT_EQ(con.screen().cell(54, 1).colours, yellow_on_black);
  EXPECT_EQ(con.screen().cell(55, 2).colours, gray_on_black);  // prompts keep the colour the clearing left
  EXPECT_EQ(con.screen().cell(1, 10).colours, gray_on_black);
  // The current colour stays yellow after the call although the cells below the header are gray,
  // so whatever is written next inherits it.
  EXPECT_EQ(con.screen().colours(), yellow_on_black);
}

TEST_F(FormulaScreen, DWorkedExampleAndTheSameAgain) {
  // Both runs share one console and worksheet, so equal rows show that the text does not depend on
  // what the first run left.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    keyboard.type_text("1\r2\r3\r");
    formula_d(con, w);
    EXPECT_EQ(screen_rows(), worked_example("d").rows);
    EXPECT_EQ(con.screen().cell(12, 1).colours, yellow_on_black);
    // The first run clears in the start colour; the second in the yellow
    // the first one left current.
    EXPECT_EQ(con.screen().cell(1, 8).colours, run == 0 ? gray_on_black : yellow_on_black);
  }
}

TEST_F(FormulaScreen, DAwkwardRatiosAndCounts) {
  struct Case {
    const char* inputs;  // B1 q n
    std::vector<std::string> working;
  };
  // The power steps by whole terms: n = 2.5 takes three, 2^3 = 8, while 0 and -3 take none and
  // leave 1. Huge counts end in inf or 0. 16777217 has no float of its own and becomes the even
  // 16777216, so (-1)^n is 1 and 0 : -2 gives -0; 16777215 is odd and gives -1. A ratio of 1 has a
  // shorter working, hence the two empty rows.
  const Case cases[] = {
      {"1 2 0", {"S0=1(1-1):(2-1)=", "=1*0:1=", "=0:1=", "=0"}},
      {"1 2 2.5", {"S2.5=1(8-1):(2-1)=", "=1*7:1=", "=7:1=", "=7"}},
      {"5 0 3", {"S3=5(0-1):(0-1)=", "=5*-1:-1=", "=-5:-1=", "=5"}},
      {"1 -2 3", {"S3=1(-8-1):(-2-1)=", "=1*-9:-3=", "=-9:-3=", "=3"}},
      {"3 1 4", {"S4=4*3=", "=12", "", ""}},
      {"1 2 -3", {"S-3=1(1-1):(2-1)=", "=1*0:1=", "=0:1=", "=0"}},
      {"1 2 1e30", {"S1e+30=1(inf-1):(2-1)=", "=1*inf:1=", "=inf:1=", "=inf"}},
      {"1 0.5 1e30", {"S1e+30=1(0-1):(0.5-1)=", "=1*-1:-0.5=", "=-1:-0.5=", "=2"}},
      {"1 -1 16777217", {"S1.677722e+07=1(1-1):(-1-1)=", "=1*0:-2=", "=0:-2=", "=-0"}},
      {"1 -1 16777215", {"S16777215=1(-1-1):(-1-1)=", "=1*-2:-2=", "=-2:-2=", "=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs);
    std::string typed = std::string(c.inputs) + "\r";
    // Each blank becomes Enter, so every number answers its own prompt and the working starts on
    // row 8.
    std::replace(typed.begin(), typed.end(), ' ', '\r');
    keyboard.type_text(typed);
    formula_d(con, w);
    std::vector<std::string> working = rows_from(8, 4);
    // Cuts the row at its first run of three blanks, dropping anything further right. Without such
    // a run find gives npos and the whole row stays.
    for (std::string& line : working) line = line.substr(0, line.find("   "));
    EXPECT_EQ(working, c.working);
  }
}

TEST_F(FormulaScreen, CConstantAndZeroRatios) {
  keyboard.type_text("2\r1\r5\r2\r");
  formula_c(con, w);
  EXPECT_EQ(rows_from(10, 2), (std::vector<std::string>{"S[5]=5*2=", " =10"}));
  EXPECT_EQ(w.rez, 10);
  // With a ratio of 0 just the first term counts: (0*0 - 3) : (0 - 1) = 3.
  keyboard.type_text("3\r0\r4\r0\r");
  formula_c(con, w);
  EXPECT_EQ(rows_from(10, 3), (std::vector<std::string>{"S[4]=(0*0-3):0-1=", " =-3:0-1=", " =3"}));
}

TEST_F(FormulaScreen, ASumBeyondTheFloatRangeShowsAsInf) {
  // 3e38 + 3e38 passes the largest float, about 3.4e38, before the halving, and inf then stays inf
  // through the remaining steps.
  keyboard.type_text("3e38\r2\r3e38\r");
  formula_a(con, w);
  EXPECT_EQ(rows_from(9, 4),
            (std::vector<std::string>{"    S[2]=(3e+38+3e+38):2*2=", "    =inf:2*2=", "    =inf*2=", "    =inf"}));
}

TEST_F(FormulaScreen, AMistakeIsAnsweredAndTheSamePromptAskedAgain) {
  keyboard.type_text("1\rabc\r5\r9\r");
  formula_a(con, w);
  EXPECT_EQ(rows_from(4, 10), (std::vector<std::string>{
                                  "    A1 = 1",
                                  "    Ievadiet An:",
                                  "    An = abc",
                                  "Tas nav skaitlis! Ievadiet velreiz.",
                                  "    An = 5",
                                  "    Ievadiet A[5] vertibu:",
                                  "    A[5]=9",
                                  "    S[5]=(1+9):2*5=",
                                  "    =10:2*5=",
                                  "    =5*5=",
                              }));
  // The rejected answer and its message take two extra rows, which moves the sum from row 12 to
  // row 14.
  EXPECT_EQ(row(14), "    =25");
}

TEST_F(FormulaScreen, AMistakeInAChainPromptRepeatsTheWholeChain) {
  // The x fails at the third prompt and the rest of its line goes with it: the 7 is not used, and
  // the repeated prompt takes 9 from the next line.
  keyboard.type_text("1 5 x 7\r9\r");
  formula_a(con, w);
  EXPECT_EQ(rows_from(6, 4), (std::vector<std::string>{
                                 "    An =     Ievadiet A[5] vertibu:",
                                 "    A[5]=Tas nav skaitlis! Ievadiet velreiz.",
                                 "    A[5]=9",
                                 "    S[5]=(1+9):2*5=",
                             }));
}

TEST_F(FormulaScreen, TextAfterANumberIsTheNextPromptsMistake) {
  // 12 is taken for A1 and abc stays in the line, so the prompt for q meets it without waiting and
  // its message follows straight after "q = ".
  keyboard.type_text("12abc\r3\r");
  keyboard.type_text("4\r");
  formula_d(con, w);
  EXPECT_EQ(rows_from(3, 5), (std::vector<std::string>{
                                 "A1 = 12abc",
                                 "Ievadiet Kvocientu:",
                                 "q = Tas nav skaitlis! Ievadiet velreiz.",
                                 "q = 3",
                                 "Ievadiet n:",
                             }));
  // The rejected letters must leave no trace in the worksheet: each field holds the number finally
  // accepted for it.
  EXPECT_EQ(w.a1, 12);
  EXPECT_EQ(w.q, 3);
  EXPECT_EQ(w.n, 4);
}

}  // namespace
}  // namespace formulas
