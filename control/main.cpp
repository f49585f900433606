#include <cstdio>
#include <memory>

#include "console/core/backend.hpp"
#include "console/core/console.hpp"
#include "console/core/exit_status.hpp"
#include "control/program.hpp"

int main() {
  std::unique_ptr<console::Backend> backend;
  try {
    backend = console::open_backend();
  } catch (const console::NoConsole& refusal) {
    std::fprintf(stderr, "progresija: %s\n", refusal.what());
    return console::exit_status::no_console;
  }
  console::Console con(*backend, backend->start_colours());
  int status = console::exit_status::ok;
  try {
    status = control::run_program(con);
  } catch (const console::Quit& quit) {
    status = quit.status;
  }
  backend->finish(con.screen());
  return status;
}
