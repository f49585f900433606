/*
 * Asks for the first term, the number of terms and the last term, then shows an arithmetic sum
 * worked out step by step.
 */
#include "formulas/formulas.hpp"

namespace formulas {

void formula_a(console::Console& con, Worksheet& w) {
  std::ostream& cout = con.cout;

  con.clrscr();
  cout << "          Formula -  Sn = ( A1 + An ) : 2 * n\n\n";
  cout << "  Ievadiet A1:\n";
  ask(con, w.a1, "    A1 = ");
  cout << "    Ievadiet An:\n";
  ask(con, w.an, "    An = ");
  cout << "    Ievadiet A"
       << "[" << w.an << "]"
       << " vertibu:\n";
  // The label shows the count held in an, so that has to be read first.
  ask(con, w.v, [&w](std::ostream& out) {
    out << "    A"
        << "[" << w.an << "]"
        << "=";
  });

  // rez is rounded once, from the whole expression and not from rez3. With a1 = 1, an = 10, v =
  // 10: rez2 = 11, rez3 = 5.5, rez = 55.
  w.rez = store((ext(w.a1) + w.v) / 2 * w.an);
  w.rez2 = store(ext(w.a1) + w.v);
  w.rez3 = store(ext(w.rez2) / 2);

  cout << "    S"
       << "[" << w.an << "]"
       << "="
       << "(" << w.a1 << "+" << w.v << ")"
       << ":2"
       << "*" << w.an << "=\n";
  cout << "    =" << w.rez2 << ":2*" << w.an << "=\n";
  cout << "    =" << w.rez3 << "*" << w.an << "=\n";
  cout << "    =" << w.rez << "\n\n\n";

  cout << "        Press escape to exit";
  cout << "            Press E key to continue";
}

}  // namespace formulas
