#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "control/program.hpp"

namespace {

constexpr const char* usage_text =
    "Usage: progresija\n"
    "Sum of an arithmetic or geometric progression, worked step by step on an\n"
    "80x25 colour text screen. Keys a, b, c, d choose a formula, e shows the\n"
    "menu again, Esc ends. See progresija(1).\n";

// The program is used interactively and takes no arguments; --help and
// --version answer on standard output, anything else is a usage error.
std::optional<int> answer_arguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("progresija " PROGRESIJA_VERSION);
    return 0;
  }
  std::fprintf(stderr, "progresija: unexpected argument '%s'\n%s", argv[1], usage_text);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = answer_arguments(argc, argv)) return *status;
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
