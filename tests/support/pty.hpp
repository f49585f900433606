#pragma once

// Pseudo-terminals for tests, the soak, the benchmarks and the libvterm
// driver. The caller is the terminal emulator: it types on the master side
// and reads what was written there, while the code under test holds the
// slave side.
//
// Pty is the pair of ends alone, for code under test in this process.
// ProgramOnPty runs a program in a child process on the slave side, started
// by exec or by a function, and is also the world outside it: it reads
// what the program writes, timed in bursts, answers its start-up query as
// the chosen terminal would, sends it signals and watches its process.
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
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_pty {

// Whether this is the sanitizers' build. Their runtime needs descriptors of
// its own (it checks memory through a pipe), so there the program cannot
// run with none to spare.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
inline constexpr bool sanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool sanitized = false;
#endif

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

struct Size {
  int columns = 80;
  int rows = 25;
};

// Whether two sets of terminal modes are the same in every flag and control
// character.
bool same_modes(const termios& a, const termios& b);

// The pair of ends, both closed when a program started on them execs.
class Pty {
 public:
  explicit Pty(Size size = {});
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  // The terminal goes away, as when its window is closed.
  void close_master();

  void resize(int columns, int rows) const;
  // Raw modes on the slave side, as a program may have left them.
  void make_raw() const;

  // Sends `bytes` as the terminal does for typed keys; false if they did
  // not all go.
  bool type(std::string_view bytes) const;

  // Everything written to the terminal so far, once nothing more has come
  // for `quiet`.
  std::string output(Millis quiet = Millis{50}) const;

  // What the terminal sent that the code under test has not read.
  std::string unread_input() const;

  termios modes() const;

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The terminal the caller plays, by what it answers to the start-up query.
enum class Answering {
  nothing,  // the caller answers itself (libvterm does)
  plain,    // a terminal without the kitty keyboard protocol
  kitty,    // a terminal with it, so the program switches it on
};

// The primary device attributes query the program sends with its first
// frame, and what the terminal answers to it and to the kitty keyboard
// query before it.
inline constexpr std::string_view device_attributes_query = "\x1b[c";
std::string_view startup_answer(Answering terminal);

// How a process ended, from its wait status.
struct Ending {
  bool exited = false;
  int status = 0;  // the exit status, or the signal that ended it
  bool operator==(const Ending&) const = default;
};
Ending exited_with(int status);
Ending killed_by(int signal);
std::string describe(const Ending& ending);

struct Options {
  Size size{};
  // The terminal raw from before the program starts, and between its runs.
  bool raw = false;
  bool job_control = false;
  // Standard output on a second pseudo-terminal; input stays on the first.
  bool separate_output = false;
  // Standard error on the terminal too, as forkpty leaves it; otherwise it
  // stays this process's, where sanitizer reports are seen.
  bool errors_on_terminal = false;
  Answering answering = Answering::plain;
  // Signals ignored when the program starts, as nohup leaves SIGHUP.
  std::vector<int> ignored_signals{};
  // Variables set in the program's environment.
  std::vector<std::pair<std::string, std::string>> environment{};
  // Given each piece the program writes as it is read, which output() then
  // does not keep.
  std::function<void(std::string_view)> on_output{};
};

class ProgramOnPty {
 public:
  // Runs `command`, the program's path first, by exec.
  explicit ProgramOnPty(std::vector<std::string> command, Options options = {});
  // Runs `body` in the child process; what it returns is the exit status.
  explicit ProgramOnPty(std::function<int()> body, Options options = {});
  // Ends the program if it still runs.
  ~ProgramOnPty();
  ProgramOnPty(const ProgramOnPty&) = delete;
  ProgramOnPty& operator=(const ProgramOnPty&) = delete;

  // Once it has ended, starts the program again on the same terminal, with
  // nothing kept of the output of the run before.
  void start_again();

  // The program's process, and when it was started.
  pid_t pid() const { return program_; }
  Clock::time_point started() const { return started_; }

  // One read of what the program writes, waiting up to `wait` for it; how
  // many bytes came.
  std::size_t read_some(Millis wait);
  // Reads what the program writes until it has been quiet for `quiet`.
  void read_until_quiet(Millis quiet = Millis{50});
  // Reads until the output since `from` contains `text`, or `timeout`.
  bool wait_for_output(std::string_view text, std::size_t from = 0, Millis timeout = Millis{5000});
  // Reads whatever comes for `duration`, at least one look; how many bytes
  // came.
  std::size_t drain_for(Millis duration);

  // The output after a key or a resize: how much, when its first and last
  // bytes came.
  struct Burst {
    std::size_t bytes = 0;
    Clock::time_point first{};
    Clock::time_point last{};
  };
  // Waits up to `limit` for output to start, then collects it until none
  // has come for `quiet`: one burst, such as the repaint after a key.
  Burst await_burst(Millis quiet, Millis limit = Millis{3000});

  // Everything the program wrote (to the output terminal) in this run.
  const std::string& output() const { return output_; }
  void clear_output() { output_.clear(); }
  // The master side the output arrives on, for a caller's own poll.
  int output_end() const;

  // Types `bytes`, reading what the program writes meanwhile so neither
  // side blocks the other; false if the program ended before it took them
  // all, or took none and wrote nothing for `patience`.
  bool type(std::string_view bytes, Millis patience = Millis{5000});
  // Types `bytes` without reading anything meanwhile; false if they did
  // not all go.
  bool type_without_reading(std::string_view bytes);

  // Resizes the input terminal and the output terminal.
  void resize(int columns, int rows);

  // The input terminal's modes now, and those of the output terminal.
  termios modes() const;
  termios output_modes() const;
  // Their modes before the program started, to compare with at its end.
  const termios& modes_at_start() const { return modes_at_start_; }
  const termios& output_modes_at_start() const { return output_modes_at_start_; }
  // The descriptors of the terminals' own sides: input, to discard what
  // was typed; output, to stop its output.
  int input_terminal() const { return terminal_.slave(); }
  int output_terminal() const;

  // How the program ended, if it has, without waiting.
  std::optional<Ending> ended();
  // Waits for the program to end; nothing when it did not within `timeout`.
  // Unless told otherwise it reads what the program writes meanwhile.
  std::optional<Ending> wait_for_end(Millis timeout = Millis{5000}, bool reading = true);

  // From /proc: the process's state letter ('T' when stopped), that and
  // where in the kernel it waits, in words; its resident memory and the
  // high-water mark, in kB; its processor time, user and system, in clock
  // ticks.
  char state() const;
  std::string where() const;
  long resident_kb() const;
  long peak_resident_kb() const;
  long cpu_ticks() const;

 private:
  void start();
  const Pty& output_pty() const;
  void take_output(std::string_view bytes);
  void answer_queries(std::string_view bytes);
  std::string stat_line() const;
  long status_field_kb(const char* name) const;

  Options options_;
  std::function<int()> run_;
  Pty terminal_;
  std::optional<Pty> separate_output_;
  pid_t child_ = -1;    // the process waited for
  pid_t program_ = -1;  // the program itself (the child's child with job control)
  Clock::time_point started_{};
  termios modes_at_start_{};
  termios output_modes_at_start_{};
  std::optional<Ending> ending_;
  std::string output_;
  std::string query_start_;  // the end of the output, where a query may begin
};

// Processor time in clock ticks, in milliseconds.
double ticks_to_ms(long ticks);

}  // namespace testing_pty
