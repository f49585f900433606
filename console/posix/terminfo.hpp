#pragma once

#include <string>

#include "console/terminal/paint.hpp"

namespace console::posix {

// What the terminal's own description in the terminfo database says about
// the few things the program depends on.
struct TerminalDescription {
  std::string name;                    // $TERM
  bool can_position_cursor = true;     // cup, and not a hard-copy terminal
  bool erase_fills_background = true;  // bce
  bool ansi_cursor_addressing = true;  // cup is CSI row ; column H, as the renderer writes it
  bool moves_to_column = true;         // hpa
  int colours = 16;                    // colors; 0 where the description gives none
};

// What the renderer may rely on in a terminal of that description.
terminal::RendererOptions renderer_options(const TerminalDescription& description);

// Looks `term` up in terminfo (ncurses' libtinfo), for the terminal on
// `fd`. A name terminfo does not know, or none at all, is described as
// xterm-like: it positions the cursor and erases in the current colours.
TerminalDescription describe_terminal(const char* term, int fd);

}  // namespace console::posix
