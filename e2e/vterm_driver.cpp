// Runs a program on a pseudo-terminal whose far end is libvterm, a terminal
// emulator independent of tmux and xterm, and lets a script drive it.
//
//   vterm_driver COLUMNS ROWS TERM PROGRAM
//
// Commands come one a line on standard input; each answer ends with a line
// holding only ".". Between commands the emulator keeps reading what the
// program writes and sends its answers back, as a real terminal does.
//
//   key NAME...      keys as libvterm encodes them: a character, Enter,
//                    Space, Esc, Backspace, KP0..KP9, KPEnter, KPPlus,
//                    KPMinus, KPMult, KPDivide, KPPeriod
//   keypad-app       the keypad in application mode (what `tput smkx` asks)
//   text             the screen's rows, trailing blanks left out
//   colours FIRST LAST   foreground/background SGR numbers of the text in
//                    those rows, each pair once, sorted ("37/40 93/40")
//   backgrounds      the background SGR numbers of every cell, each once
//   bells            how many times the bell rang
//   resize COLUMNS ROWS
//   pump MS          reads the program's output for MS milliseconds
//   esc-exit         types Esc and prints the milliseconds until the
//                    program ended
//   status           "running", or the program's exit status
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty.hpp"

namespace {

using testing_pty::Millis;

struct Session {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::optional<testing_pty::ProgramOnPty> program;
  int bells = 0;
  int columns = 0;
  int rows = 0;
};

Session session;

// How long the program is given to end once the driver hangs up.
constexpr Millis hang_up_grace{1000};

void write_to_program(const char* bytes, std::size_t length, void*) {
  session.program->type_without_reading(std::string_view(bytes, length));
}

void feed_emulator(std::string_view bytes) { vterm_input_write(session.vt, bytes.data(), bytes.size()); }

int count_bell(void*) {
  ++session.bells;
  return 1;
}

// The program's exit status once it has ended, a signal counted as the
// shell counts it.
std::optional<int> exit_status() {
  const std::optional<testing_pty::Ending> ending = session.program->ended();
  if (!ending) return std::nullopt;
  return ending->exited ? ending->status : 128 + ending->status;
}

// Reads what the program writes for `milliseconds` (at least one look).
void pump(int milliseconds) { session.program->drain_for(Millis{milliseconds}); }

VTermScreenCell cell_at(int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(session.screen, VTermPos{row, column}, &cell);
  return cell;
}

int sgr_foreground(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || !VTERM_COLOR_IS_INDEXED(&colour)) return 39;
  const int index = colour.indexed.idx;
  return index < 8 ? 30 + index : 90 + index - 8;
}

int sgr_background(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_BG(&colour) || !VTERM_COLOR_IS_INDEXED(&colour)) return 49;
  const int index = colour.indexed.idx;
  return index < 8 ? 40 + index : 100 + index - 8;
}

void append_word(std::string& joined, const std::string& word) {
  if (!joined.empty()) joined += ' ';
  joined += word;
}

bool is_blank(const VTermScreenCell& cell) { return cell.chars[0] == 0 || cell.chars[0] == ' '; }

void print_text() {
  for (int row = 0; row < session.rows; ++row) {
    std::string line;
    for (int column = 0; column < session.columns; ++column) {
      const VTermScreenCell cell = cell_at(row, column);
      const uint32_t ch = cell.chars[0];
      line += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    std::cout << line << '\n';
  }
}

void print_colours(int first, int last) {
  std::set<std::string> pairs;
  for (int row = first - 1; row < last && row < session.rows; ++row) {
    for (int column = 0; column < session.columns; ++column) {
      const VTermScreenCell cell = cell_at(row, column);
      if (is_blank(cell)) continue;
      pairs.insert(std::to_string(sgr_foreground(cell.fg)) + "/" + std::to_string(sgr_background(cell.bg)));
    }
  }
  std::string joined;
  for (const std::string& pair : pairs) append_word(joined, pair);
  std::cout << joined << '\n';
}

void print_backgrounds() {
  std::set<int> backgrounds;
  for (int row = 0; row < session.rows; ++row)
    for (int column = 0; column < session.columns; ++column)
      backgrounds.insert(sgr_background(cell_at(row, column).bg));
  std::string joined;
  for (int background : backgrounds) append_word(joined, std::to_string(background));
  std::cout << joined << '\n';
}

const std::map<std::string, VTermKey> named_keys = {
    {"Enter", VTERM_KEY_ENTER},        {"Esc", VTERM_KEY_ESCAPE},       {"Backspace", VTERM_KEY_BACKSPACE},
    {"KP0", VTERM_KEY_KP_0},           {"KP1", VTERM_KEY_KP_1},         {"KP2", VTERM_KEY_KP_2},
    {"KP3", VTERM_KEY_KP_3},           {"KP4", VTERM_KEY_KP_4},         {"KP5", VTERM_KEY_KP_5},
    {"KP6", VTERM_KEY_KP_6},           {"KP7", VTERM_KEY_KP_7},         {"KP8", VTERM_KEY_KP_8},
    {"KP9", VTERM_KEY_KP_9},           {"KPEnter", VTERM_KEY_KP_ENTER}, {"KPPlus", VTERM_KEY_KP_PLUS},
    {"KPMinus", VTERM_KEY_KP_MINUS},   {"KPMult", VTERM_KEY_KP_MULT},   {"KPDivide", VTERM_KEY_KP_DIVIDE},
    {"KPPeriod", VTERM_KEY_KP_PERIOD},
};

void send_key(const std::string& name) {
  if (name == "Space") {
    vterm_keyboard_unichar(session.vt, ' ', VTERM_MOD_NONE);
  } else if (const auto named = named_keys.find(name); named != named_keys.end()) {
    vterm_keyboard_key(session.vt, named->second, VTERM_MOD_NONE);
  } else if (name.size() == 1) {
    vterm_keyboard_unichar(session.vt, static_cast<unsigned char>(name[0]), VTERM_MOD_NONE);
  } else {
    std::cerr << "vterm_driver: unknown key " << name << '\n';
  }
}

void resize(int columns, int rows) {
  session.columns = columns;
  session.rows = rows;
  vterm_set_size(session.vt, rows, columns);
  session.program->resize(columns, rows);  // the kernel signals the program
}

void esc_exit() {
  const auto typed = std::chrono::steady_clock::now();
  send_key("Esc");
  session.program->wait_for_end(std::chrono::seconds(5));
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - typed;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", took.count());
  std::cout << text << '\n';
}

void run_command(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "key") {
    for (std::string name; words >> name;) {
      send_key(name);
      pump(5);
    }
  } else if (command == "keypad-app") {
    vterm_input_write(session.vt, "\x1b=", 2);  // DECKPAM, as smkx sends it
  } else if (command == "text") {
    pump(0);
    print_text();
  } else if (command == "colours") {
    int first = 1, last = 1;
    words >> first >> last;
    print_colours(first, last);
  } else if (command == "backgrounds") {
    print_backgrounds();
  } else if (command == "bells") {
    pump(0);
    std::cout << session.bells << '\n';
  } else if (command == "resize") {
    int columns = 80, rows = 25;
    words >> columns >> rows;
    resize(columns, rows);
  } else if (command == "pump") {
    int milliseconds = 0;
    words >> milliseconds;
    pump(milliseconds);
  } else if (command == "esc-exit") {
    esc_exit();
  } else if (command == "status") {
    pump(0);
    if (const std::optional<int> status = exit_status())
      std::cout << *status << '\n';
    else
      std::cout << "running\n";
  } else if (!command.empty()) {
    std::cerr << "vterm_driver: unknown command " << command << '\n';
  }
  std::cout << ".\n" << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: vterm_driver COLUMNS ROWS TERM PROGRAM\n";
    return 2;
  }
  session.columns = std::atoi(argv[1]);
  session.rows = std::atoi(argv[2]);
  session.vt = vterm_new(session.rows, session.columns);
  vterm_set_utf8(session.vt, 1);
  vterm_output_set_callback(session.vt, write_to_program, nullptr);
  session.screen = vterm_obtain_screen(session.vt);
  static VTermScreenCallbacks callbacks{};
  callbacks.bell = count_bell;
  vterm_screen_set_callbacks(session.screen, &callbacks, nullptr);
  vterm_screen_reset(session.screen, 1);
  try {
    session.program.emplace(std::vector<std::string>{argv[4]},
                            testing_pty::Options{.size = {session.columns, session.rows},
                                                 .errors_on_terminal = true,
                                                 .answering = testing_pty::Answering::nothing,
                                                 .environment = {{"TERM", argv[3]}},
                                                 .on_output = feed_emulator});
  } catch (const std::exception& failure) {
    std::cerr << "vterm_driver: " << failure.what() << '\n';
    return 1;
  }

  std::string line;
  for (;;) {
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {session.program->output_end(), POLLIN, 0}};
    if (poll(ready, 2, 100) < 0) continue;
    if (ready[1].revents) pump(0);
    if (ready[0].revents & (POLLIN | POLLHUP)) {
      if (!std::getline(std::cin, line)) break;
      run_command(line);
    }
  }
  // The terminal goes away: the program is hung up on and given a moment
  // to end by itself.
  if (!session.program->ended()) {
    kill(session.program->pid(), SIGHUP);
    session.program->wait_for_end(hang_up_grace);
  }
  session.program.reset();
  vterm_free(session.vt);
  return 0;
}
