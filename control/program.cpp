#include "control/program.hpp"

#include <cstdint>

#include "console/keys.hpp"
#include "control/menu.hpp"
#include "formulas/formulas.hpp"

namespace control {

namespace key = console::key;

int run_program(console::Console& con) {
  formulas::Worksheet worksheet;
  std::int16_t iznemt = 0;
  formulas::use_worksheet_numbers(con.cout);

  con.window(1, 1, 80, 25);
  con.textbackground(0);
  con.clrscr();
  draw_menu(con);

  for (;;) {
    if (con.bioskey(1) == key::esc) break;
    if (con.bioskey(1) == 0) {
      // Block until a key is waiting rather than polling again at once: a
      // loop that never pauses would burn a whole processor while idle.
      con.wait_for_key();
      continue;
    }
    iznemt = static_cast<std::int16_t>(con.bioskey(0));

    if (iznemt == key::a) formulas::formula_a(con, worksheet);
    if (iznemt == key::b) formulas::formula_b(con, worksheet);
    if (iznemt == key::c) formulas::formula_c(con, worksheet);
    if (iznemt == key::d) formulas::formula_d(con, worksheet);

    if (iznemt == key::e) {
      draw_menu_in_colour(con);
    } else {
      con.sound(1000);
      con.delay(200);
      con.nosound();
    }
  }
  con.getch();
  return 0;
}

}  // namespace control
