// A reference for the benchmarks: the same menu (texts, places, colours)
// painted with ncurses, redrawn in colour on e, ended by Esc. It shows what
// a conventional curses program costs on the same pseudo-terminal.

#include <curses.h>

namespace {

enum Pair : short { text = 1, title = 2, heading = 3 };

void key_lines() {
  attrset(COLOR_PAIR(text));
  mvaddstr(4, 1, " Press A key     -    Sn = ( A1 + An ) : 2 * n ");
  mvaddstr(5, 1, " Press B key     -    Sn = ( 2 * A1 + ( n - 1 ) * d ) : 2 * n");
  mvaddstr(9, 1, " Press C key     -    Sn = ( B [n] * q - B[1] ) : q - 1");
  mvaddstr(10, 1, " Press D key     -    Sn = ( B1 ( qN - 1 ) : q - 1");
}

void menu(bool coloured) {
  erase();
  attrset(COLOR_PAIR(coloured ? title : text));
  mvaddstr(0, 34, "Izvelieties formulu!");
  attrset(COLOR_PAIR(coloured ? heading : text));
  mvaddstr(2, 9, "Aritmetiska progresija");
  mvaddstr(7, 9, "Geometriska progresija");
  key_lines();
  move(11, 0);
  refresh();
}

}  // namespace

int main() {
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  const bool bright = COLORS >= 16;
  init_pair(text, COLOR_WHITE, COLOR_BLACK);
  init_pair(title, bright ? COLOR_BLUE + 8 : COLOR_BLUE, COLOR_BLACK);
  init_pair(heading, bright ? COLOR_YELLOW + 8 : COLOR_YELLOW, COLOR_BLACK);
  bkgd(COLOR_PAIR(text));
  menu(false);
  for (;;) {
    const int key = getch();
    if (key == 27) break;
    if (key == 'e')
      menu(true);
    else
      beep();
  }
  endwin();
  return 0;
}
