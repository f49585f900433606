#include "console/posix/paint.hpp"

#include <cstdlib>
#include <new>

#include "console/core/backend.hpp"
#include "console/posix/terminfo.hpp"
#include "console/posix/terminfo_apart.hpp"
#include "console/terminal/sequences.hpp"

namespace console::posix {

namespace {

// The renderer's options from the terminal's description; refuses a
// terminal the screen cannot be drawn on.
terminal::RendererOptions renderer_options_for(int output) {
  const TerminalDescription description = describe_terminal_apart(std::getenv("TERM"), output);
  if (!description.can_position_cursor) {
    throw NoConsole("the terminal (TERM=" + description.name + ") cannot position the cursor");
  }
  if (!description.ansi_cursor_addressing) {
    throw NoConsole("the terminal (TERM=" + description.name + ") does not position the cursor as ANSI terminals do");
  }
  return renderer_options(description);
}

}  // namespace

TerminalPaint::TerminalPaint(int output) : renderer_(renderer_options_for(output)) {}

void TerminalPaint::present(const Screen& screen, ConsoleSize size, bool whole, std::string& out) {
  if (whole) renderer_.invalidate();
  renderer_.render(screen, size, out);
}

// A frame that would need more than the room kept (the notice of a too
// small terminal is made of strings) is left out when memory ran out, and
// the terminal is given back all the same.
void TerminalPaint::last_frame(const Screen& screen, ConsoleSize size, std::string& out) {
  const std::size_t before = out.size();
  try {
    renderer_.render(screen, size, out);
  } catch (const std::bad_alloc&) {
    out.resize(before);
    renderer_.invalidate();
  }
}

void TerminalPaint::linux_console_tone(unsigned hz, std::chrono::milliseconds duration, std::string& out) {
  out += terminal::ansi::bell_pitch;
  out += std::to_string(hz);
  out += terminal::ansi::linux_private_end;
  out += terminal::ansi::bell_duration;
  out += std::to_string(duration.count());
  out += terminal::ansi::linux_private_end;
  out += terminal::ansi::bell;
  out += terminal::ansi::default_bell;
}

void TerminalPaint::bell(std::string& out) { out += terminal::ansi::bell; }

}  // namespace console::posix
