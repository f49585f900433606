#include "console/posix/terminfo.hpp"

// <term.h> defines macros named after every capability (columns, lines,
// bell, ...), so it comes last and nothing else is included after it.
#include <curses.h>
#include <term.h>

namespace console::posix {

namespace {

bool has_string(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

TerminalDescription describe_terminal(const char* term, int fd) {
  TerminalDescription description;
  if (term == nullptr || *term == '\0') return description;
  description.name = term;
  int error = 0;
  TERMINAL* const previous = cur_term;
  const bool found = setupterm(term, fd, &error) == OK;
  if (!found) {
    // 1: a hard-copy terminal; 0: not in the database; -1: no database.
    if (error == 1) description.can_position_cursor = false;
    return description;
  }
  description.can_position_cursor = has_string("cup") && tigetflag("hc") <= 0;
  description.erase_fills_background = tigetflag("bce") > 0;
  del_curterm(set_curterm(previous));
  return description;
}

}  // namespace console::posix
