// Formula d's power beyond the terms a float counter can count: one power
// rounded once, not a loop of float products.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "extended/bits.hpp"
#include "formulas/formulas.hpp"

namespace {

TEST(FormulaDPower, RoundsThePowerOnceBeyondTheCountableTerms) {
  // 2^24 + 2 terms of the smallest ratio above 1: (1 + 2^-23)^16777218 is
  // 7.389056979774795732..., whose nearest float is 7.3890571594238281.
  formulas::Worksheet w;
  w.q = 1.0f + std::numeric_limits<float>::epsilon();
  w.n = 16777218.0f;
  formulas::build_power(w);
  EXPECT_EQ(extended::copy_bits<std::uint32_t>(w.pakape), 0x40EC7328u);
  EXPECT_EQ(w.i, w.n);
}

}  // namespace

// Around 2^24 terms, where the float counter stops growing: up to 2^24 the
// loop of float products runs (the smallest ratio above 1 then rounds each
// step, reaching exactly 6 at 2^24), and only beyond it is the power
// rounded once. 2^24 + 1 has no float of its own: it reads as 2^24.
TEST(FormulaDPower, TheLoopRunsUpToTwoToTheTwentyFourthTermsAndNoFurther) {
  struct Case {
    float n;
    std::uint32_t power_bits;
  };
  const Case cases[] = {
      {16777215.0f, 0x40BFFFFFu},  // the loop: 5.9999995
      {16777216.0f, 0x40C00000u},  // the loop: 6
      {16777217.0f, 0x40C00000u},  // typed 2^24 + 1, which a float holds as 2^24
      {16777218.0f, 0x40EC7328u},  // the next float, once rounded: 7.3890572
  };
  for (const Case& c : cases) {
    formulas::Worksheet w;
    w.q = 1.0f + std::numeric_limits<float>::epsilon();
    w.n = c.n;
    formulas::build_power(w);
    EXPECT_EQ(extended::copy_bits<std::uint32_t>(w.pakape), c.power_bits) << "n = " << c.n;
    EXPECT_EQ(w.i, c.n) << "n = " << c.n;
  }
}
