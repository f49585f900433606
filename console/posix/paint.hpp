#pragma once

#include <chrono>
#include <string>

#include "console/core/notice.hpp"
#include "console/core/screen.hpp"
#include "console/terminal/paint.hpp"

namespace console::posix {

// The terminal's painting: frames, the notice and tones turned into the
// bytes the backend writes to the tty, through the renderer set up for the
// terminal's description. Each appends to `out` and writes nothing itself.
class TerminalPaint {
 public:
  // Sets the renderer up for the terminal on `output` (TERM and its
  // terminfo description). Throws NoConsole for a terminal the screen
  // cannot be drawn on.
  explicit TerminalPaint(int output);

  // `screen` as it differs from what the terminal shows, or whole.
  void present(const Screen& screen, ConsoleSize size, bool whole, std::string& out);
  void show_notice(ConsoleSize size, std::string& out) { renderer_.show_notice(size, out); }
  // The screen one last time, into the room `out` keeps for it.
  void last_frame(const Screen& screen, ConsoleSize size, std::string& out);
  // The terminal no longer shows what was last painted.
  void invalidate() { renderer_.invalidate(); }
  // What gives the terminal's screen back as it was found.
  void release(std::string& out) { renderer_.release(out); }

  // A tone of `hz` lasting `duration` on the Linux console's bell, tuned to
  // it and set back after.
  static void linux_console_tone(unsigned hz, std::chrono::milliseconds duration, std::string& out);
  // The terminal's bell.
  static void bell(std::string& out);

 private:
  terminal::Renderer renderer_;
};

}  // namespace console::posix
