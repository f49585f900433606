// The formula menu in both forms: texts, places and colours.
#include "control/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/headless/backend.hpp"

namespace control {
namespace {

using console::Colours;

// One text of the menu and where it starts. Column and row count from 1, as on the console, so
// expect_menu subtracts 1 from the column to index a string.
struct MenuLine {
  int column;
  int row;
  const char* text;
};

// Leading and trailing spaces belong to the texts: they are compared like letters and take the
// line's colour. The title's 20 characters fill columns 35 to 54.
const MenuLine menu_lines[] = {
    {35, 1, "Izvelieties formulu!"},
    {10, 3, "Aritmetiska progresija"},
    {2, 5, " Press A key     -    Sn = ( A1 + An ) : 2 * n "},
    {2, 6, " Press B key     -    Sn = ( 2 * A1 + ( n - 1 ) * d ) : 2 * n"},
    {10, 8, "Geometriska progresija"},
    {2, 10, " Press C key     -    Sn = ( B [n] * q - B[1] ) : q - 1"},
    {2, 11, " Press D key     -    Sn = ( B1 ( qN - 1 ) : q - 1"},
};

// What the screen should show: each menu line at its place in `colour_of`
// its row, and blanks in `blank` everywhere else.
void expect_menu(const console::Screen& screen, Colours blank, Colours (*colour_of)(int row, Colours blank)) {
  for (int row = 1; row <= console::rows; ++row) {
    // The whole row is built blank first and the texts laid over it, so a stray character or
    // colour outside the menu lines fails too.
    std::string expected(console::columns, ' ');
    std::vector<Colours> colours(console::columns, blank);
    for (const MenuLine& line : menu_lines) {
      if (line.row != row) continue;
      const std::string_view text = line.text;
      expected.replace(line.column - 1, text.size(), text);
      std::fill_n(colours.begin() + line.column - 1, text.size(), colour_of(row, blank));
    }
    EXPECT_EQ(screen.row_text(row), expected) << "row " << row;
    for (int column = 1; column <= console::columns; ++column) {
      if (screen.cell(column, row).colours != colours[column - 1]) {
        // Stops at the first wrong cell, so a wrong background gives one failure rather than one
        // for each cell.
        ADD_FAILURE() << "colours at column " << column << ", row " << row;
        return;
      }
    }
  }
  // The cursor must end at the start of the row below the last key line, which is row 11.
  EXPECT_EQ(screen.wherex(), 1);
  EXPECT_EQ(screen.wherey(), 12);
}

// For the first form: texts have the same colours as the blanks around them.
Colours as_blank(int, Colours blank) { return blank; }

// For the second form: the title in row 1 and the headings in rows 3 and 8 have their own colours,
// and the key lines keep those of the blanks.
Colours coloured_form(int row, Colours blank) {
  if (row == 1) return {console::light_blue, console::black};
  if (row == 3 || row == 8) return {console::yellow, console::black};
  return blank;
}

// The background is set before the clearing, because the cleared cells take the current colours.
// With a blue start, the reverse order would leave blue blanks.
void set_up_like_start(console::Console& con) {
  con.window(1, 1, 80, 25);
  con.textbackground(console::black);
  con.clrscr();
}

TEST(Menu, FirstFormWritesEveryTextInTheStartForegroundOnBlack) {
  // The second start differs from the first in both colours, so a fixed foreground or a background
  // left over from the start would show.
  for (Colours start : {Colours{console::light_gray, console::black}, Colours{console::green, console::blue}}) {
    SCOPED_TRACE(int(start.fg));
    console::HeadlessBackend keyboard;
    console::Console con(keyboard, start);
    set_up_like_start(con);
    draw_menu(con);
    expect_menu(con.screen(), {start.fg, 0}, as_blank);
    EXPECT_EQ(con.screen().colours(), (Colours{start.fg, console::black}));
  }
}

TEST(Menu, SecondFormColoursTitleAndHeadingsAndKeepsTheForegroundForTheRest) {
  // The blanks and key lines take the foreground current before the
  // redraw: the start colour, or yellow once something set it.
  for (int current_fg : {7, 2, 14}) {
    SCOPED_TRACE(current_fg);
    console::HeadlessBackend keyboard;
    console::Console con(keyboard, {console::light_gray, console::blue});
    set_up_like_start(con);
    draw_menu(con);
    // Changed after the first drawing, so the blanks pass only if the redraw clears the screen
    // again in the new foreground.
    con.textcolor(current_fg);
    con.textbackground(console::red);  // the redraw sets black itself
    draw_menu_in_colour(con);
    expect_menu(con.screen(), {static_cast<std::uint8_t>(current_fg), 0}, coloured_form);
    // Yellow stays current after the redraw, so a further redraw would start from it. The case 14
    // above stands for that.
    EXPECT_EQ(con.screen().colours(), (Colours{console::yellow, console::black}));
  }
}

}  // namespace
}  // namespace control
