#include <cstdio>
#include <memory>
#include <new>

#include "console/core/backend.hpp"
#include "console/core/exit_status.hpp"
#include "control/program.hpp"

int main() {
  std::unique_ptr<console::Backend> backend;
  try {
    backend = console::open_backend();
  } catch (const console::NoConsole& refusal) {
    std::fprintf(stderr, "progresija: %s\n", refusal.what());
    return console::exit_status::no_console;
  } catch (const std::bad_alloc&) {
    // Whatever the backend had taken over is given back by now.
    control::report_out_of_memory();
    return console::exit_status::out_of_memory;
  }
  return control::run_session(*backend);
}
