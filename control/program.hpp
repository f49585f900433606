#pragma once

#include "console/core/console.hpp"

namespace control {

// The whole life of the program on `con`: the screen set-up, the menu and
// the key loop, until Esc. Returns the exit status.
int run_program(console::Console& con);

}  // namespace control
