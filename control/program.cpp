#include "control/program.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>

#include "console/core/exit_status.hpp"
#include "console/core/keys.hpp"
#include "control/menu.hpp"
#include "formulas/formulas.hpp"

namespace control {

namespace key = console::key;

constexpr unsigned beep_milliseconds = 200;

// A PC's keyboard buffer held 15 keys, so however many keys were typed
// ahead at the menu, each beeping for its 200 ms, an Esc typed after them
// took effect within 3 s. The buffer here holds far more, for what is
// pasted into the prompts; at the menu, a run of more than 15 keys that
// the menu only beeps at, waiting ahead of the next key it acts on, loses
// its oldest unheard. A key it acts on is never dropped, not even by a full
// buffer, which drops one of the others instead.
constexpr std::size_t menu_type_ahead = 15;

bool acts_at_menu(key::Code code) {
  for (const key::Code acted_on : {key::esc, key::a, key::b, key::c, key::d, key::e})
    if (code == acted_on) return true;
  return false;
}

int run_program(console::Console& con) {
  formulas::Worksheet worksheet;
  std::int16_t iznemt = 0;
  formulas::use_worksheet_numbers(con.cout);
  con.keep_keys_that_act(acts_at_menu);

  formulas::clear_whole_screen(con);
  draw_menu(con);

  // Deliberate, so keep them: two peeks a pass (an Esc that arrives
  // between them is taken as an ordinary key and beeps), a signed 16-bit
  // key variable (codes from 0x8000 turn negative and match nothing, as
  // they should), and the beep after every key but e, formula keys
  // included, which is how each calculation screen ends.
  for (;;) {
    if (con.bioskey(1) == key::esc) break;
    // Once the peek has taken in what was typed.
    con.bound_type_ahead(menu_type_ahead);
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
      con.sound(console::beep_hz);
      con.delay(beep_milliseconds);
      con.nosound();
    }
  }
  con.getch();
  return console::exit_status::ok;
}

void report_out_of_memory() {
  // Unbuffered, so the line goes out without allocating.
  std::fputs("progresija: out of memory\n", stderr);
}

int run_session(console::Backend& backend) {
  // Built inside the try: making the console allocates too.
  std::optional<console::Console> con;
  int status = console::exit_status::ok;
  bool out_of_memory = false;
  try {
    con.emplace(backend, backend.start_colours());
    status = run_program(*con);
  } catch (const console::Quit& quit) {
    status = quit.status;
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
    status = console::exit_status::out_of_memory;
  }
  // Without a console nothing was drawn yet: a blank screen is what there is.
  backend.finish(con ? con->screen() : console::Screen(backend.start_colours()));
  // Once the console is given back, so that the line shows below the screen.
  if (out_of_memory) report_out_of_memory();
  return status;
}

}  // namespace control
