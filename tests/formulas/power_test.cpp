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
