/*
 * Sums a geometric progression from its first term, ratio and last term; the term count labels the
 * output and enters the sum only when the ratio is 1.
 */
#include "formulas/formulas.hpp"

namespace formulas {

void formula_c(console::Console& con, Worksheet& w) {
  std::ostream& cout = con.cout;

  coloured_set_up(con, "          Formula -  Sn = ( B [n] * q - B[1] ) : q - 1\n");
  cout << "Ievadiet A1:\n";
  ask(con, w.a1, "A1 = ");
  cout << "Ievadiet Kvocientu:\n";
  ask(con, w.q, "q = ");
  cout << "Ievadiet n locekli:\n";
  ask(con, w.n, "n = ");
  cout << "Ievadiet A"
       << "[" << w.n << "] vertibu:\n";
  ask(con, w.v, [&w](std::ostream& out) {
    out << "A"
        << "[" << w.n << "]"
        << "=";
  });

  // Only a ratio of exactly 1 comes here; v then plays no part and rez2 keeps its earlier value.
  if (w.q == 1) {
    // A constant progression: the divisor q - 1 would be zero, but the sum
    // is simply n times the first term.
    w.rez = store(ext(w.n) * w.a1);
    cout << "S"
         << "[" << w.n << "]"
         << "=" << w.n << "*" << w.a1 << "=\n";
    cout << " =" << w.rez;
  } else {
    // Divides the unrounded numerator, not rez2, which is only for display. With a1 = 2, q = 3, v
    // = 54: rez2 = 160 and rez = 160 / 2 = 80.
    w.rez = store((ext(w.v) * w.q - w.a1) / (ext(w.q) - 1));
    w.rez2 = store(ext(w.v) * w.q - w.a1);
    cout << "S"
         << "[" << w.n << "]"
         << "=(" << w.v << "*" << w.q << "-" << w.a1 << "):" << w.q << "-1=\n";
    cout << " =" << w.rez2 << ":" << w.q << "-1=\n";
    cout << " =" << w.rez;
  }

  cout << "      \n\n\n Press escape to exit!";
  cout << "      \n       Press E key to back";
}

}  // namespace formulas
