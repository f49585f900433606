#pragma once

#include "console/posix/terminfo.hpp"

namespace console::posix {

// describe_terminal() run in a child process of its own. libtinfo does not
// survive a failed allocation: it ends the process with a message of its
// own, or reads through a null pointer. Apart, the program learns what the
// terminal is or that memory ran out, and the terminal stays its own to
// give back. Throws std::bad_alloc when memory ran out, here or there.
//
// A child that ended without an answer although memory is there to be had
// (a description libtinfo cannot read) leaves the terminal described as
// one terminfo does not know.
TerminalDescription describe_terminal_apart(const char* term, int fd);

}  // namespace console::posix
