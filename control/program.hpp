#pragma once

#include "console/core/console.hpp"

namespace control {

// The whole life of the program on `con`: the screen set-up, the menu and
// the key loop, until Esc. Returns the exit status.
int run_program(console::Console& con);

// The program on `backend` from start to end: the console set up in the
// backend's colours, the program run, and the console given back however
// the program ended: by Esc, by a Quit, or because memory ran out, which
// one line on standard error then says. Returns the exit status.
int run_session(console::Backend& backend);

// The line on standard error that says memory ran out; allocates nothing.
void report_out_of_memory();

}  // namespace control
