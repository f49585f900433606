#include <cfloat>

#include "extended/bits.hpp"
#include "extended/float_fields.hpp"
#include "formulas/formulas.hpp"

namespace formulas {

namespace {

// Beyond 2^24 adding 1 to a float no longer changes it, so a float counter
// could never reach n.
constexpr float largest_countable = 16777216.0f;

using extended::float_fields::whole_number;

// Whether float expressions are worked in float precision (FLT_EVAL_METHOD
// 0), as with SSE or a float unit of the float's own width, and not in
// wider registers.
constexpr bool floats_worked_as_floats = FLT_EVAL_METHOD == 0;

}  // namespace

void build_power(Worksheet& w) {
  if (w.n > largest_countable) {
    // The loop would make n passes; the power it stands for is rounded once.
    w.i = w.n;
    w.pakape = store(extended::power(ext(w.q), whole_number(w.n)));
    return;
  }
  // The product of two floats is exact in extended precision, so each step
  // rounded to float is the plain float product (and likewise the count).
  // Where floats are worked in wider registers (x87), the compiler may carry
  // them unrounded from one pass to the next; there each step is worked by
  // the arithmetic's own rule, which rounds it as it is stored.
  w.i = 0;
  w.pakape = 1;
  while (w.i < w.n) {
    if constexpr (floats_worked_as_floats) {
      w.pakape = w.pakape * w.q;
      w.i = w.i + 1;
    } else {
      w.pakape = store(ext(w.pakape) * w.q);
      w.i = store(ext(w.i) + 1);
    }
  }
}

void formula_d(console::Console& con, Worksheet& w) {
  std::ostream& cout = con.cout;

  coloured_set_up(con, "            Formula - Sn = ( B1 ( qN - 1 ) : q - 1\n");
  cout << "Ievadiet A1:\n";
  ask(con, w.a1, "A1 = ");
  cout << "Ievadiet Kvocientu:\n";
  ask(con, w.q, "q = ");
  cout << "Ievadiet n:\n";
  ask(con, w.n, "n = ");

  build_power(w);

  if (w.q == 1) {
    // A constant progression: the divisor q - 1 would be zero, but the sum
    // is the first term once for each pass of the power's loop, so that it
    // agrees with the ratios beside 1 (n = 2.5 counts three terms, n = -3
    // none).
    w.rez = store(ext(w.i) * w.a1);
    cout << "S" << w.n << "=" << w.i << "*" << w.a1 << "=\n";
    cout << "=" << w.rez;
  } else {
    w.rez = store((ext(w.pakape) - 1) * w.a1 / (ext(w.q) - 1));
    w.rez2 = store(ext(w.pakape) - 1);
    w.rez3 = store(ext(w.a1) * w.rez2);
    w.rez4 = store(ext(w.q) - 1);
    cout << "S" << w.n << "=" << w.a1 << "(" << w.pakape << "-1):(" << w.q << "-1)=\n";
    cout << "=" << w.a1 << "*" << w.rez2 << ":" << w.rez4 << "=\n";
    cout << "=" << w.rez3 << ":" << w.rez4 << "=\n";
    cout << "=" << w.rez;
  }

  cout << "   \n\n\n  Press escape to exit";
  cout << "    \n\n    Press E key to back";
}

}  // namespace formulas
