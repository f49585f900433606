#include "console/posix/terminfo_apart.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "console/posix/out_of_memory.hpp"

namespace console::posix {

namespace {

// What the child sends back: the description but its name, which the
// parent knows already.
struct Answer {
  enum class Kind : std::uint8_t { described, out_of_memory };
  Kind kind = Kind::described;
  bool can_position_cursor = true;
  bool erase_fills_background = true;
  bool ansi_cursor_addressing = true;
  bool moves_to_column = true;
  int colours = 16;
};
// A field added to the description must travel in Answer too: this stops
// compiling until it has a place there.
[[maybe_unused]] void every_field_travels(const TerminalDescription& description) {
  [[maybe_unused]] const auto& [name, can_position_cursor, erase_fills_background, ansi_cursor_addressing,
                                moves_to_column, colours] = description;
}

// Whether a block the size of what libtinfo needs can be had now. The child
// failed without saying why: memory, or a description it could not read.
bool memory_to_spare() {
  constexpr std::size_t enough_for_a_description = 256 * 1024;
  return std::unique_ptr<char[]>(new (std::nothrow) char[enough_for_a_description]) != nullptr;
}

[[noreturn]] void answer_and_exit(int pipe_fd, const char* term, int fd) {
  // libtinfo's own message for a failed allocation is not for the user: the
  // parent says what happened.
  close(STDERR_FILENO);
  Answer answer;
  try {
    const TerminalDescription description = describe_terminal(term, fd);
    answer.can_position_cursor = description.can_position_cursor;
    answer.erase_fills_background = description.erase_fills_background;
    answer.ansi_cursor_addressing = description.ansi_cursor_addressing;
    answer.moves_to_column = description.moves_to_column;
    answer.colours = description.colours;
  } catch (const std::bad_alloc&) {
    answer.kind = Answer::Kind::out_of_memory;
  }
  [[maybe_unused]] const ssize_t written = write(pipe_fd, &answer, sizeof answer);
  _exit(0);
}

// The answer, once the child has ended, or nothing when it sent none whole.
bool read_answer(int pipe_fd, Answer& answer) {
  auto* bytes = reinterpret_cast<char*>(&answer);
  std::size_t got = 0;
  while (got < sizeof answer) {
    const ssize_t count = read(pipe_fd, bytes + got, sizeof answer - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    got += static_cast<std::size_t>(count);
  }
  return true;
}

void wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

TerminalDescription describe_terminal_apart(const char* term, int fd) {
  TerminalDescription description;
  if (term == nullptr || *term == '\0') return description;
  description.name = term;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    if (errno == ENOMEM) throw_out_of_memory();
    return describe_terminal(term, fd);
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    answer_and_exit(pipe_fds[1], term, fd);
  }
  close(pipe_fds[1]);
  Answer answer;
  const bool answered = child > 0 && read_answer(pipe_fds[0], answer);
  close(pipe_fds[0]);
  if (child < 0) {
    if (errno == ENOMEM) throw_out_of_memory();
    return describe_terminal(term, fd);
  }
  wait_for(child);
  if (!answered) {
    if (!memory_to_spare()) throw_out_of_memory();
    return description;
  }
  if (answer.kind == Answer::Kind::out_of_memory) throw_out_of_memory();
  description.can_position_cursor = answer.can_position_cursor;
  description.erase_fills_background = answer.erase_fills_background;
  description.ansi_cursor_addressing = answer.ansi_cursor_addressing;
  description.moves_to_column = answer.moves_to_column;
  description.colours = answer.colours;
  return description;
}

}  // namespace console::posix
