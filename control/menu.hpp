#pragma once

#include "console/core/console.hpp"

namespace control {

// The formula menu as shown at start-up: every text through the stream, so
// it takes the colours of the screen the start-up just cleared.
void draw_menu(console::Console& con);

// The menu as the key e brings it back: it clears the screen itself and
// writes the title in light blue and the two headings in yellow.
void draw_menu_in_colour(console::Console& con);

}  // namespace control
