#pragma once

#include <new>

namespace console::posix {

// Memory ran out where no operator new is involved (a C library's
// allocation): ends what is under way as a failed operator new does. The
// program's new-handler has its say first, as it would there (it may give
// back room kept for the way out), then std::bad_alloc is thrown.
[[noreturn]] inline void throw_out_of_memory() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

}  // namespace console::posix
