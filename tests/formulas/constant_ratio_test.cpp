// The geometric formulas with a ratio of exactly 1, where the divisor
// q - 1 is zero and each screen takes its own path to the sum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless/backend.hpp"
#include "formulas/formulas.hpp"

namespace formulas {
namespace {

struct ConstantRatio : ::testing::Test {
  console::HeadlessBackend keyboard;
  console::Console con{keyboard};
  Worksheet w;

  ConstantRatio() {
    use_worksheet_numbers(con.cout);
    formulas::clear_whole_screen(con);
  }

  std::vector<std::string> rows_from(int first, int count) const {
    std::vector<std::string> result;
    for (int k = 0; k < count; ++k) result.push_back(con.screen().trimmed_row_text(first + k));
    return result;
  }
};

TEST_F(ConstantRatio, CSumsTheFirstTermNotTheLast) {
  // A1 = 2, q = 1, n = 5 and a last term of 7 (which a ratio of 1 could not
  // give): the sum is five first terms.
  keyboard.type_text("2\r1\r5\r7\r");
  formula_c(con, w);
  EXPECT_EQ(rows_from(10, 2), (std::vector<std::string>{"S[5]=5*2=", " =10"}));
  EXPECT_EQ(w.rez, 10);
}

// Formula d counts the terms as its power's loop counts passes, so q = 1
// agrees with the ratios beside it: a fractional n counts the next whole
// number of terms, and n of 0 or less none.
TEST_F(ConstantRatio, DCountsTheTermsAsThePowerLoopDoes) {
  struct Case {
    const char* n;
    float sum;
    const char* working;
  };
  const Case cases[] = {
      {"5", 10, "S5=5*2="},
      {"2.5", 6, "S2.5=3*2="},
      {"-3", 0, "S-3=0*2="},
      {"0", 0, "S0=0*2="},
  };
  for (const Case& c : cases) {
    keyboard.type_text("2\r1\r" + std::string(c.n) + "\r");
    formula_d(con, w);
    EXPECT_EQ(w.rez, c.sum) << "n = " << c.n;
    EXPECT_EQ(rows_from(8, 1).front(), c.working) << "n = " << c.n;
    // The ratios beside 1 give the same sum, to float precision.
    for (const char* q : {"1.0000001", "0.9999999"}) {
      keyboard.type_text("2\r" + std::string(q) + "\r" + c.n + "\r");
      formula_d(con, w);
      EXPECT_NEAR(w.rez, c.sum, 1e-4) << "n = " << c.n << ", q = " << q;
    }
  }
}

}  // namespace
}  // namespace formulas
