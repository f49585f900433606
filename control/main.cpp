#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "control/program.hpp"

int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("progresija: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  try {
    console::Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
    console::Console con(terminal);
    int status = 0;
    try {
      status = control::run_program(con);
    } catch (const console::Quit& quit) {
      status = quit.status;
    }
    terminal.finish(con.screen());
    return status;
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "progresija: %s\n", error.what());
    return 2;
  }
}
