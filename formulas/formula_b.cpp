/*
 * Sums an arithmetic progression from its first term, term count and difference, showing the
 * intermediate values before the result.
 */
#include "formulas/formulas.hpp"

namespace formulas {

void formula_b(console::Console& con, Worksheet& w) {
  std::ostream& cout = con.cout;

  con.clrscr();
  cout << "           Formula - Sn = ( 2 * A1 + ( n - 1 ) * d ) : 2 * n";
  cout << "Ievadiet A1:\n";
  ask(con, w.a1, "A1 = ");
  cout << "Ievadiet n:\n";
  ask(con, w.n, "n = ");
  cout << "Ievadiet d vertibu:\n";
  ask(con, w.d, [](std::ostream& out) {
    out << "d"
        << "=";
  });

  // An ext operand in each step keeps the arithmetic in extended precision, where float steps
  // could round n - 1 or a product early. With a1 = 1, n = 10, d = 2: rez2 = 18, rez3 = 20, rez =
  // 100.
  w.rez = store((2 * ext(w.a1) + (ext(w.n) - 1) * w.d) / 2 * w.n);
  w.rez2 = store((ext(w.n) - 1) * w.d);
  // The numerator, so that each line of the working leads to the next.
  w.rez3 = store(2 * ext(w.a1) + w.rez2);

  cout << "S" << w.n << "="
       << "("
       << "2"
       << "*" << w.a1 << "+"
       << "(" << w.n << "-"
       << "1"
       << ")"
       << "*" << w.d << ")"
       << ":"
       << "2"
       << "*" << w.n << "="
       << "\n";
  cout << "="
       << "(2*" << w.a1 << "+" << w.rez2 << "):2*" << w.n << "=\n";
  cout << "=" << w.rez3 << ":2*" << w.n << "=\n";
  cout << "=" << w.rez;

  // The key read here is discarded; it only holds back the closing texts.
  con.getch();
  cout << "          Press escape to exit";
  cout << "             Press E key to continue";
}

}  // namespace formulas
