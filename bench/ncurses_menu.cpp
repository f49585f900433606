// A reference for the benchmarks: the menu and formula a with the same
// texts, places and colours as progresija, drawn with ncurses the usual
// way (change the window, refresh). It shows what a conventional curses
// program costs on the same pseudo-terminal for the same screens.

#include <curses.h>

#include <string>

#include "numbers/format.hpp"
#include "numbers/read.hpp"

namespace {

// The PC colours the screens use, each drawn on black with its own pair.
enum PcColour { light_gray = 7, light_blue = 9, yellow = 14 };

short pair_of(int colour) { return colour == light_blue ? 2 : colour == yellow ? 3 : 1; }

// Like progresija, the colour of the last coloured text stays the current
// one: the next cleared screen and the plain text written on it take it.
int current_colour = light_gray;

void clear_in_current_colour() {
  bkgdset(COLOR_PAIR(pair_of(current_colour)));
  erase();
  attrset(COLOR_PAIR(pair_of(current_colour)));
}

void in_colour(int colour) {
  current_colour = colour;
  attrset(COLOR_PAIR(pair_of(colour)));
}

// The rows of the menu: row and column count from 0 here.
void write_key_lines(attr_t plain) {
  attrset(plain);
  mvaddstr(4, 1, " Press A key     -    Sn = ( A1 + An ) : 2 * n ");
  mvaddstr(5, 1, " Press B key     -    Sn = ( 2 * A1 + ( n - 1 ) * d ) : 2 * n");
  mvaddstr(9, 1, " Press C key     -    Sn = ( B [n] * q - B[1] ) : q - 1");
  mvaddstr(10, 1, " Press D key     -    Sn = ( B1 ( qN - 1 ) : q - 1");
}

void plain_menu() {
  clear_in_current_colour();
  mvaddstr(0, 34, "Izvelieties formulu!");
  mvaddstr(2, 9, "Aritmetiska progresija");
  mvaddstr(7, 9, "Geometriska progresija");
  write_key_lines(COLOR_PAIR(pair_of(current_colour)));
  move(11, 0);
  refresh();
}

void coloured_menu() {
  clear_in_current_colour();
  const attr_t plain = COLOR_PAIR(pair_of(current_colour));
  in_colour(light_blue);
  mvaddstr(0, 34, "Izvelieties formulu!");
  in_colour(yellow);
  mvaddstr(2, 9, "Aritmetiska progresija");
  mvaddstr(7, 9, "Geometriska progresija");
  write_key_lines(plain);
  move(11, 0);
  refresh();
}

// Line input with echo at the cursor: Backspace takes back a character,
// Esc the whole line, Enter ends it and moves to the next row.
std::string read_line() {
  std::string line;
  for (;;) {
    const int key = getch();
    if (key == '\n' || key == '\r' || key == KEY_ENTER) {
      addch('\n');
      refresh();
      return line;
    }
    const bool backspace = key == KEY_BACKSPACE || key == 127 || key == '\b';
    if (backspace || key == 27) {
      const std::size_t keep = backspace && !line.empty() ? line.size() - 1 : 0;
      while (line.size() > keep) {
        line.pop_back();
        int row, column;
        getyx(stdscr, row, column);
        mvaddch(row, column - 1, ' ');
        move(row, column - 1);
      }
    } else if (key >= 0x20 && key < 0x7F) {
      line += static_cast<char>(key);
      addch(static_cast<chtype>(key));
    }
    refresh();
  }
}

std::string number_text(float value) {
  char text[numbers::max_number_chars];
  return std::string(text, numbers::format_number(value, text));
}

float ask(const std::string& prompt) {
  for (;;) {
    addstr(prompt.c_str());
    refresh();
    const std::string line = read_line();
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) {
      const auto number = numbers::scan_number(std::string_view(line).substr(start));
      if (number.length > 0) return number.value;
    }
    addstr("Tas nav skaitlis! Ievadiet velreiz.\n");
  }
}

float stored(long double value) { return static_cast<float>(value); }

void formula_a() {
  clear_in_current_colour();
  addstr("          Formula -  Sn = ( A1 + An ) : 2 * n\n\n");
  addstr("  Ievadiet A1:\n");
  const float a1 = ask("    A1 = ");
  addstr("    Ievadiet An:\n");
  const float an = ask("    An = ");
  const std::string n = number_text(an);
  addstr(("    Ievadiet A[" + n + "] vertibu:\n").c_str());
  const float v = ask("    A[" + n + "]=");

  const float sum = stored((static_cast<long double>(a1) + v) / 2 * an);
  const float pair = stored(static_cast<long double>(a1) + v);
  const float half = stored(static_cast<long double>(pair) / 2);
  addstr(("    S[" + n + "]=(" + number_text(a1) + "+" + number_text(v) + "):2*" + n + "=\n").c_str());
  addstr(("    =" + number_text(pair) + ":2*" + n + "=\n").c_str());
  addstr(("    =" + number_text(half) + "*" + n + "=\n").c_str());
  addstr(("    =" + number_text(sum) + "\n\n\n").c_str());
  addstr("        Press escape to exit");
  addstr("            Press E key to continue");
  refresh();
}

}  // namespace

int main() {
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  scrollok(stdscr, TRUE);
  start_color();
  const bool bright = COLORS >= 16;
  init_pair(pair_of(light_gray), COLOR_WHITE, COLOR_BLACK);
  init_pair(pair_of(light_blue), bright ? COLOR_BLUE + 8 : COLOR_BLUE, COLOR_BLACK);
  init_pair(pair_of(yellow), bright ? COLOR_YELLOW + 8 : COLOR_YELLOW, COLOR_BLACK);
  plain_menu();
  for (;;) {
    const int key = getch();
    if (key == 27) break;
    if (key == KEY_RESIZE) {
      refresh();  // ncurses has resized the screen; show it again
      continue;
    }
    if (key == 'a') formula_a();
    if (key == 'e')
      coloured_menu();
    else
      beep();
  }
  endwin();
  return 0;
}
