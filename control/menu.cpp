/*
 * Draws the formula menu at fixed screen positions, in a plain and a coloured form that share the
 * key lines. The plain form neither clears the screen nor sets a colour, so its caller must clear
 * first.
 */
#include "control/menu.hpp"

#include "formulas/worksheet.hpp"

namespace control {

namespace {

// The key lines look the same in both forms: stream text, placed by gotoxy.
void write_arithmetic_keys(console::Console& con) {
  // This local name hides nothing but the look of std::cout: the text goes to the console object's
  // own stream.
  std::ostream& cout = con.cout;
  con.gotoxy(2, 5);
  cout << " Press A key     -    Sn = ( A1 + An ) : 2 * n ";
  con.gotoxy(2, 6);
  cout << " Press B key     -    Sn = ( 2 * A1 + ( n - 1 ) * d ) : 2 * n";
}

void write_geometric_keys(console::Console& con) {
  std::ostream& cout = con.cout;
  con.gotoxy(2, 10);
  cout << " Press C key     -    Sn = ( B [n] * q - B[1] ) : q - 1\n";
  con.gotoxy(2, 11);
  cout << " Press D key     -    Sn = ( B1 ( qN - 1 ) : q - 1\n";
}

}  // namespace

void draw_menu(console::Console& con) {
  std::ostream& cout = con.cout;

  // Column first, then row: the 20-character title fills columns 35 to 54 of row 1.
  con.gotoxy(35, 1);
  cout << "Izvelieties formulu!";
  con.gotoxy(10, 3);
  cout << "Aritmetiska progresija";
  write_arithmetic_keys(con);
  con.gotoxy(10, 8);
  cout << "Geometriska progresija\n\n";
  // Starts with its own gotoxy, so the heading's newlines don't decide where the keys land.
  write_geometric_keys(con);
}

void draw_menu_in_colour(console::Console& con) {
  formulas::clear_whole_screen(con);
  con.gotoxy(35, 1);
  con.textcolor(console::light_blue);
  con.cprintf("Izvelieties formulu!");
  con.textcolor(console::yellow);
  con.gotoxy(10, 3);
  con.cprintf("Aritmetiska progresija");
  write_arithmetic_keys(con);
  con.textcolor(console::yellow);
  con.gotoxy(10, 8);
  con.cprintf("Geometriska progresija\n\n");
  write_geometric_keys(con);
}

}  // namespace control
