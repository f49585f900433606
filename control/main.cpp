#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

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

// Room kept from the start for the way out when memory runs out. It is
// given back just before std::bad_alloc is thrown, so that the exception
// itself can be made and the ending finds what it needs, even where memory
// was so short from the start that the run-time's own emergency room for
// exceptions could not be had.
constexpr std::size_t way_out_room = 64 * 1024;
void* way_out = nullptr;

void give_the_way_out_back() {
  std::free(way_out);
  way_out = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; answered_on_command_line(argc, argv, status)) return status;
  way_out = std::malloc(way_out_room);
  if (way_out == nullptr) {
    control::report_out_of_memory();
    return console::exit_status::out_of_memory;
  }
  std::set_new_handler(give_the_way_out_back);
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
