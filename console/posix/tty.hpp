#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/core/renderer.hpp"

namespace console::posix {

// The transport to a terminal: its two file descriptors, its modes taken
// into raw mode and given back exactly as found, signals turned into events
// handled where the program waits, reads, and writes carried through to
// the end. It knows nothing of what the bytes mean.
//
// Only one may exist at a time (signal handlers need one place to reach).
class Tty {
 public:
  using Clock = std::chrono::steady_clock;

  // `input` and `output` must be descriptors of a terminal; throws
  // NoConsole when they are not. Installs the signal handlers.
  Tty(int input, int output);
  // Gives the modes back if they are still taken and removes the handlers.
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Raw mode: every byte as typed, nothing echoed, no signals from keys,
  // output unprocessed.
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
    bool input = false;    // bytes can be read (or the terminal went away)
    bool resized = false;
    bool resumed = false;  // continued after a stop
    bool suspend = false;  // asked to stop (SIGTSTP)
    int terminate = 0;     // a signal that ends the program, or 0
    bool lost = false;     // the terminal can no longer be waited on
  };

  // Waits until input, a signal or `deadline` (forever when it is max()).
  Events wait(Clock::time_point deadline);

  // Reads what has arrived into `bytes`: how many bytes (0 when nothing was
  // there), or nothing when the terminal went away.
  std::optional<std::size_t> read(char* bytes, std::size_t capacity);
  // Reads what arrives until `deadline`, for at most one wait.
  std::size_t read_until(char* bytes, std::size_t capacity, Clock::time_point deadline);

  // Writes all of `bytes`; false when the terminal can take no more.
  bool write_all(std::string_view bytes);

  // Stops the program the way the terminal's suspend key does, with the
  // modes already given back; returns once it runs again.
  void stop();

  TerminalSize size() const;

  // On the Linux console the speaker itself can sound; elsewhere false.
  bool start_speaker(unsigned hz);
  void stop_speaker();
  bool on_linux_console() const { return on_linux_console_; }

 private:
  int in_;
  int out_;
  termios original_{};
  bool modes_taken_ = false;
  bool on_linux_console_ = false;
  bool speaker_on_ = false;
};

}  // namespace console::posix
