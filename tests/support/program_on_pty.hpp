#pragma once

// The real program on a pseudo-terminal, in a process of its own: the test
// is the terminal (it reads what the program writes and types to it) and
// the world outside (it sends signals and watches the process).
//
// The program leads a session of its own with the pseudo-terminal as its
// controlling terminal, so its process group is orphaned, as under
// `xterm -e progresija`: a stop signal with its default action is
// discarded. With `job_control` a small shell-like parent leads the session
// instead and puts the program in a foreground process group of its own,
// so stops take effect.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_pair.hpp"

namespace testing_pty {

using Millis = std::chrono::milliseconds;

struct Options {
  bool job_control = false;
  // Standard output on a second pseudo-terminal; input stays on the first.
  bool separate_output = false;
  // Answer the start-up query as a terminal with the kitty keyboard
  // protocol does, so the program switches it on.
  bool kitty = false;
  // Signals ignored when the program starts, as nohup leaves SIGHUP.
  std::vector<int> ignored_signals{};
};

// How a process ended, from its wait status.
struct Ending {
  bool exited = false;
  int status = 0;  // the exit status, or the signal that ended it
  bool operator==(const Ending&) const = default;
};
Ending exited_with(int status);
Ending killed_by(int signal);
std::string describe(const Ending& ending);

class ProgramOnPty {
 public:
  explicit ProgramOnPty(Options options = {});
  // Ends the program if it still runs.
  ~ProgramOnPty();
  ProgramOnPty(const ProgramOnPty&) = delete;
  ProgramOnPty& operator=(const ProgramOnPty&) = delete;

  // The program's process.
  pid_t pid() const { return program_; }

  // Answers the start-up query and waits for the menu; false if it never
  // came.
  bool wait_for_menu();

  // Types `bytes`, reading what the program writes meanwhile so neither
  // side blocks the other.
  void type(std::string_view bytes);
  // Types `bytes` without reading anything.
  void type_without_reading(std::string_view bytes);
  // Reads what the program writes until it has been quiet for `quiet`.
  void read_until_quiet(Millis quiet = Millis{50});
  // Reads until the output since `from` contains `text`, or `timeout`.
  bool wait_for_output(std::string_view text, std::size_t from = 0, Millis timeout = Millis{5000});
  // Everything the program wrote (to the output terminal).
  const std::string& output() const { return output_; }

  void resize(int columns, int rows);

  // The input terminal's modes now, and those of the output terminal.
  termios modes() const;
  termios output_modes() const;
  // Their modes before the program started, to compare with at its end.
  const termios& modes_at_start() const { return modes_at_start_; }
  const termios& output_modes_at_start() const { return output_modes_at_start_; }
  // The descriptor of the output terminal's own side, to stop its output.
  int output_terminal() const { return separate_output_slave_ >= 0 ? separate_output_slave_ : slave_; }

  // Waits for the program to end; nothing when it did not within `timeout`.
  // Unless told otherwise it reads what the program writes meanwhile.
  std::optional<Ending> wait_for_end(Millis timeout = Millis{5000}, bool reading = true);

  // The process's state letter in /proc ('T' when stopped), its resident
  // memory and its high-water mark, in kB.
  char state() const;
  long resident_kb() const;
  long peak_resident_kb() const;

 private:
  bool read_available(int timeout_ms);
  long status_field_kb(const char* name) const;

  int master_ = -1;
  int slave_ = -1;
  int separate_output_master_ = -1;
  int separate_output_slave_ = -1;
  bool kitty_ = false;
  pid_t child_ = -1;    // the process waited for
  pid_t program_ = -1;  // the program itself (the child's child with job control)
  termios modes_at_start_{};
  termios output_modes_at_start_{};
  std::optional<Ending> ending_;
  std::string output_;
};

}  // namespace testing_pty
