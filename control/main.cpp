#include <cstdio>
#include <memory>

#include "console/core/backend.hpp"
#include "console/core/exit_status.hpp"
#include "control/command_line.hpp"
#include "control/program.hpp"

namespace {

// --version and --help are answered on standard output before the console
// is touched; true if one was, with `status` the exit status.
bool answered_on_command_line(int argc, char** argv, int& status) {
  const auto request = control::command_line_request({argv + (argc > 0 ? 1 : 0), argv + argc});
  if (request == control::CommandLineRequest::run) return false;
  status = control::write_command_line_answer(request, stdout) ? 0 : 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; answered_on_command_line(argc, argv, status)) return status;
  std::unique_ptr<console::Backend> backend;
  try {
    backend = console::open_backend();
  } catch (const console::NoConsole& refusal) {
    std::fprintf(stderr, "progresija: %s\n", refusal.what());
    return console::exit_status::no_console;
  }
  return control::run_session(*backend);
}
