#include "console/posix/terminfo.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "console/posix/out_of_memory.hpp"

// <term.h> defines macros named after every capability (columns, lines,
// bell, ...), so it comes last and nothing else is included after it.
#include <curses.h>
#include <term.h>

namespace console::posix {

namespace {

bool has_string(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// Takes `prefix` off the front of `text`, if it is there.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Takes a decimal number off the front of `text`, blanks before it allowed
// as terminfo's padded numbers have them; -1 if there is none.
int take_number(std::string_view& text) {
  while (take(text, " ")) {
  }
  int value = -1;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    value = (value < 0 ? 0 : value) * 10 + (text.front() - '0');
    text.remove_prefix(1);
  }
  return value;
}

// What a capability sends, without the delays terminfo writes as $<...>.
std::string without_delays(std::string_view text) {
  std::string sent;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t end = text.find('>', at);
    if (text.substr(at).starts_with("$<") && end != std::string_view::npos) {
      at = end;
    } else {
      sent += text[at];
    }
  }
  return sent;
}

// Whether the terminal's cup is the ANSI cursor position (CUP, or its twin
// HVP), which the renderer sends: tried on the 5th row and 10th column,
// which must come out as CSI 5 ; 10 H, however the numbers are padded.
bool ansi_cup() {
  constexpr int tried_row = 5, tried_column = 10;
  errno = 0;
  const char* const sent = tiparm(tigetstr("cup"), tried_row - 1, tried_column - 1);
  // Out of memory is no answer about the terminal.
  if (sent == nullptr && errno == ENOMEM) throw_out_of_memory();
  if (sent == nullptr) return false;
  const std::string text = without_delays(sent);
  std::string_view rest = text;
  if (!take(rest, "\x1b[") && !take(rest, "\x9b")) return false;
  if (take_number(rest) != tried_row || !take(rest, ";") || take_number(rest) != tried_column) return false;
  return rest == "H" || rest == "f";
}

}  // namespace

terminal::RendererOptions renderer_options(const TerminalDescription& description) {
  // Fewer than 16 colours said: the bright ones by bold, as the Linux
  // console, Eterm and GNUstep's Terminal show them. A description that
  // names no colours at all (vt100, vt220) is left to the 16 the screen
  // needs, as before.
  constexpr int pc_colours = 16;
  return {.erase_fills_background = description.erase_fills_background,
          .moves_to_column = description.moves_to_column,
          .bright_by_bold = description.colours > 0 && description.colours < pc_colours};
}

TerminalDescription describe_terminal(const char* term, int fd) {
  TerminalDescription description;
  if (term == nullptr || *term == '\0') return description;
  description.name = term;
  int error = 0;
  TERMINAL* const previous = cur_term;
  errno = 0;
  const bool found = setupterm(term, fd, &error) == OK;
  if (!found && errno == ENOMEM) throw_out_of_memory();
  if (!found) {
    // 1: a hard-copy terminal; 0: not in the database; -1: no database.
    if (error == 1) description.can_position_cursor = false;
    return description;
  }
  description.can_position_cursor = has_string("cup") && tigetflag("hc") <= 0;
  description.ansi_cursor_addressing = !description.can_position_cursor || ansi_cup();
  description.erase_fills_background = tigetflag("bce") > 0;
  description.moves_to_column = has_string("hpa");
  description.colours = std::max(tigetnum("colors"), 0);
  del_curterm(set_curterm(previous));
  return description;
}

}  // namespace console::posix
