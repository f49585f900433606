#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/core/notice.hpp"

namespace console::posix {

// The transport to a terminal: its two file descriptors, its modes taken
// into raw mode and given back exactly as found, signals turned into events
// handled where the program waits, reads, and writes carried through to
// the end. It knows nothing of what the bytes mean.
//
// Signals are kept as state, not as a queue: a handler only sets a flag
// and writes a byte to a pipe that wakes the wait, so a storm of signals
// cannot fill anything that matters, a terminating signal is never lost,
// and a suspend followed by a continue cancel out. Every other signal whose
// default action ends the process gives the terminal back in its handler,
// with async-signal-safe calls only, and then ends the process by that
// signal.
//
// Only one may exist at a time (signal handlers need one place to reach).
class Tty {
 public:
  using Clock = std::chrono::steady_clock;

  // `input` and `output` must be descriptors of a terminal (the same one or
  // two); throws NoConsole when they are not. Installs the signal handlers.
  Tty(int input, int output);
  // Gives the modes back if they are still taken and removes the handlers.
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Raw mode: every byte as typed, nothing echoed, no signals from keys,
  // output unprocessed, on the output terminal too when it is another one.
  void take_modes();
  // The modes as they were found.
  void give_modes_back();
  bool modes_taken() const { return modes_taken_; }

  // What a fatal signal's handler writes before it gives the modes back:
  // the bytes that undo the terminal's state. Copied, so it can be written
  // without allocating.
  void set_fatal_undo(std::string_view bytes);

  // What happened while waiting.
  struct Events {
    bool input = false;  // bytes can be read (or the terminal went away)
    bool resized = false;
    bool resumed = false;  // continued after a stop
    bool suspend = false;  // asked to stop (SIGTSTP), and not continued since
    int terminate = 0;     // a signal that ends the program, or 0
    bool lost = false;     // the terminal went away, or SIGPIPE said so
  };

  // Waits until input, a signal or `deadline` (forever when it is max()).
  // Returns at once while a signal is noted and not yet reported, or a
  // terminating signal or the loss is pending.
  Events wait(Clock::time_point deadline);
  // Whether a signal is noted that wait() has not reported (known without a
  // system call).
  bool signal_pending() const;

  // Reads what has arrived into `bytes`: how many bytes (0 when nothing was
  // there), or nothing when the terminal went away.
  std::optional<std::size_t> read(char* bytes, std::size_t capacity);
  // Reads what arrives until `deadline`, for at most one wait: how many
  // bytes (0 when the deadline passed or a signal came meanwhile, whose
  // flags stay for the next wait), or nothing once the program is ending by
  // a signal, the terminal went away or cannot be waited for.
  std::optional<std::size_t> read_until(char* bytes, std::size_t capacity, Clock::time_point deadline);

  // What a write does while the terminal takes no more.
  enum class WhenFull : std::uint8_t {
    wait,               // waits for room
    wait_unless_input,  // waits for room, but stops when input arrives
    drop,               // drops what is left: the program is ending
  };
  enum class Written : std::uint8_t {
    all,      // written, or dropped as asked for
    stopped,  // input arrived; `bytes` holds what is left to write
    lost,     // the terminal is gone
  };
  // Writes `bytes`, taking what was written off their front. Once a
  // terminating signal has come, whatever `when_full` says, it writes only
  // what the terminal takes at once and drops the rest, so a terminal that
  // stopped reading cannot keep the program from ending.
  Written write_all(std::string_view& bytes, WhenFull when_full);

  // Stops the program by `number` (SIGTSTP, as the terminal's suspend key
  // does; SIGTTOU, as for a background job that wants the terminal), with
  // the modes already given back. Returns once it runs again, whether it
  // was continued (false when the stop could not take effect because no
  // shell controls the program's process group, as under `xterm -e`).
  bool stop(int number);

  // Whether the program's process group has the terminal (or no shell
  // hands it out). A job continued in the background must not touch it.
  bool in_foreground() const;
  // A terminating signal or the loss has come.
  bool terminating() const;
  // The modes taken are no longer the program's to give back: it ends in
  // the background, where setting them would stop it, and the shell that
  // has the terminal put its own modes on it.
  void forget_modes();

  ConsoleSize size() const;

  // On the Linux console the speaker itself can sound; elsewhere false.
  bool start_speaker(unsigned hz);
  void stop_speaker();
  bool on_linux_console() const { return on_linux_console_; }

 private:
  void set_modes(int fd, const termios& modes);
  void write_without_blocking();
  void write_as_found();
  // Empties the wake-up pipe; the flags the handlers set stay.
  void drain_wakeups();
  bool ending() const;

  int in_;
  int out_;
  // Where the output is written: the output terminal opened again without
  // blocking, so a write never waits where a signal cannot end it; `out_`
  // itself when it cannot be opened again, made non-blocking while the
  // modes are taken.
  int write_fd_;
  int found_output_flags_ = -1;   // `out_`'s file status flags while changed
  bool separate_output_ = false;  // output goes to another terminal
  termios original_{};
  termios output_original_{};
  bool modes_taken_ = false;
  bool on_linux_console_ = false;
  bool speaker_on_ = false;
};

}  // namespace console::posix
