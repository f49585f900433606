// The writing rules of the text screen: direct writing in the current
// colours and stream writing in the cells' own colours.
#include "console/core/screen.hpp"

#include <gtest/gtest.h>

namespace console {
namespace {

// A Screen built with no arguments has a black background in these tests, so textcolor(yellow)
// alone gives this pair.
constexpr Colours yellow_on_black{yellow, black};
constexpr Colours green_on_blue{green, blue};

// The constructor's colours become both the current colours and those of the cells. The bottom
// right cell, farthest from the cursor, stands for the filled screen.
TEST(Screen, StartsBlankInTheStartColoursWithTheCursorTopLeft) {
  const Screen screen(green_on_blue);
  EXPECT_EQ(screen.colours(), green_on_blue);
  EXPECT_EQ(screen.cell(80, 25), (Cell{' ', green_on_blue}));
  EXPECT_EQ(screen.wherex(), 1);
  EXPECT_EQ(screen.wherey(), 1);
}

// Each call is checked against the half it must leave alone: green survives the new background,
// then black survives the new foreground.
TEST(Screen, ColourOperationsChangeOnlyTheirHalf) {
  Screen screen(green_on_blue);
  screen.textbackground(black);
  EXPECT_EQ(screen.colours(), (Colours{green, black}));
  screen.textcolor(yellow);
  EXPECT_EQ(screen.colours(), yellow_on_black);
  screen.textcolor(yellow + 128);  // the blink bit is not kept
  EXPECT_EQ(screen.colours(), yellow_on_black);
}

TEST(Screen, ClearFillsWithBlanksInTheCurrentColoursAndHomesTheCursor) {
  Screen screen;
  // Written before the colour change, so the cell at 1,1 must lose both its letter and its old
  // colours, and the cursor has left column 1 before the clear homes it.
  screen.write_direct("text");
  screen.textcolor(yellow);
  screen.clrscr();
  for (int row : {1, 13, 25})
    for (int column : {1, 40, 80}) EXPECT_EQ(screen.cell(column, row), (Cell{' ', yellow_on_black}));
  EXPECT_EQ(screen.wherex(), 1);
  EXPECT_EQ(screen.wherey(), 1);
}

TEST(Screen, GotoxyOutsideTheWindowIsIgnored) {
  Screen screen;
  screen.gotoxy(35, 12);
  // One bad coordinate rejects the whole move, with no clamping: {81, 5} must give neither column
  // 80 nor row 5. Starting from 35,12 makes either partial move visible, since no pair shares a
  // coordinate with it.
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
    screen.gotoxy(x, y);
    EXPECT_EQ(screen.wherex(), 35) << x << "," << y;
    EXPECT_EQ(screen.wherey(), 12) << x << "," << y;
  }
  screen.gotoxy(80, 25);
  EXPECT_EQ(screen.wherex(), 80);
  EXPECT_EQ(screen.wherey(), 25);
}

TEST(Screen, DirectWritingUsesTheCurrentColoursAndLineFeedKeepsTheColumn) {
  Screen screen;
  screen.gotoxy(10, 3);
  screen.textcolor(yellow);
  // The two letters take columns 10 and 11 and leave the cursor at 12. The line feed changes only
  // the row, so the C lands at 12,4 and the cursor ends at 13.
  screen.write_direct("Ab\nC");
  EXPECT_EQ(screen.cell(10, 3), (Cell{'A', yellow_on_black}));
  EXPECT_EQ(screen.cell(11, 3), (Cell{'b', yellow_on_black}));
  EXPECT_EQ(screen.cell(12, 4), (Cell{'C', yellow_on_black}));  // one row down, same column
  EXPECT_EQ(screen.wherex(), 13);
  EXPECT_EQ(screen.wherey(), 4);
  // In direct writing the return to column 1 comes from the carriage return, so text for a fresh
  // line needs it as well as the line feed.
  screen.write_direct("\r");
  EXPECT_EQ(screen.wherex(), 1);
}

TEST(Screen, StreamWritingKeepsEachCellsColoursAndNewLineGoesToColumnOne) {
  Screen screen;
  screen.textcolor(yellow);
  screen.clrscr();  // yellow blanks
  // The current colour now differs from that of the cells, so a stream writer that used the
  // current colour would fail the checks below.
  screen.textcolor(light_blue);
  screen.gotoxy(5, 2);
  screen.write_stream("xy\nz");
  EXPECT_EQ(screen.cell(5, 2), (Cell{'x', yellow_on_black}));
  EXPECT_EQ(screen.cell(6, 2), (Cell{'y', yellow_on_black}));
  EXPECT_EQ(screen.cell(1, 3), (Cell{'z', yellow_on_black}));
  EXPECT_EQ(screen.wherex(), 2);
  EXPECT_EQ(screen.wherey(), 3);
}

TEST(Screen, BothKindsOfTextWrapAtTheRightEdge) {
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "stream");
    Screen screen;
    screen.gotoxy(79, 1);
    direct ? screen.write_direct("abc") : screen.write_stream("abc");
    EXPECT_EQ(screen.cell(79, 1).ch, 'a');
    EXPECT_EQ(screen.cell(80, 1).ch, 'b');
    EXPECT_EQ(screen.cell(1, 2).ch, 'c');
    EXPECT_EQ(screen.wherex(), 2);
    EXPECT_EQ(screen.wherey(), 2);
  }
}

// The line feed on row 25 moves all rows up by one: "top" is lost and "second" goes from row 2 to
// row 1. The word "last" fills columns 7 to 10, so the mark after the line feed stands at column
// 11, behind ten blanks.
TEST(Screen, DirectWritingScrollsBelowTheLastRowWithBlanksInTheCurrentColours) {
  Screen screen;
  screen.write_direct("top");
  screen.gotoxy(1, 2);
  screen.write_direct("second");
  screen.gotoxy(7, 25);
  screen.textcolor(yellow);
  screen.write_direct("last\n!");
  EXPECT_EQ(screen.trimmed_row_text(1), "second");
  EXPECT_EQ(screen.trimmed_row_text(24), "      last");
  EXPECT_EQ(screen.trimmed_row_text(25), "          !");  // one row down, same column
  // Nothing was written in this column after the scroll, so it shows the fill of the new row
  // itself.
  EXPECT_EQ(screen.cell(1, 25), (Cell{' ', yellow_on_black}));
  EXPECT_EQ(screen.wherey(), 25);
}

TEST(Screen, StreamWritingScrollsWithTheColoursOfTheCellUnderTheCursor) {
  Screen screen;
  screen.textcolor(yellow);
  screen.clrscr();
  // The current colour is not what the scrolled-in row takes.
  screen.textcolor(light_blue);
  screen.gotoxy(1, 25);
  // After "bottom" the cursor is on the blank at column 7 of row 25, which the clear left yellow,
  // and the new row takes that colour. Column 30 lies beyond "next" and so shows the fill.
  screen.write_stream("bottom\nnext");
  EXPECT_EQ(screen.trimmed_row_text(24), "bottom");
  EXPECT_EQ(screen.trimmed_row_text(25), "next");
  EXPECT_EQ(screen.cell(30, 25), (Cell{' ', yellow_on_black}));
  // Filling the last row to its end wraps, and the wrap scrolls too.
  screen.gotoxy(1, 25);
  // Eighty marks fill row 25 exactly and the x needs a row below it, so the full row moves to 24.
  screen.write_stream(std::string(80, '#') + "x");
  EXPECT_EQ(screen.row_text(24), std::string(80, '#'));
  EXPECT_EQ(screen.trimmed_row_text(25), "x");
}

TEST(Screen, BothWritersShareTheOneCursor) {
  Screen screen;
  screen.gotoxy(10, 1);
  screen.write_direct("ab\n");  // to column 12 of row 2
  // The stream writer starts where direct writing stopped, at column 12, and the e follows at 14,
  // which gives eleven blanks before the text.
  screen.write_stream("cd");
  screen.write_direct("e");
  EXPECT_EQ(screen.trimmed_row_text(2), "           cde");
}

TEST(Screen, EraseBackBlanksTheCellBeforeTheCursorAcrossRowEnds) {
  Screen screen;
  screen.textcolor(yellow);
  screen.clrscr();
  screen.gotoxy(80, 1);
  screen.write_stream("ab");  // 'a' at the end of row 1, 'b' at the start of row 2
  // The cursor steps back first and then blanks the cell it reaches: from 2,2 to 1,2, and on the
  // next call over the row end to 80,1.
  screen.erase_back();
  EXPECT_EQ(screen.cell(1, 2), (Cell{' ', yellow_on_black}));
  EXPECT_EQ(screen.wherex(), 1);
  screen.erase_back();
  EXPECT_EQ(screen.cell(80, 1), (Cell{' ', yellow_on_black}));
  EXPECT_EQ(screen.wherex(), 80);
  EXPECT_EQ(screen.wherey(), 1);
  screen.gotoxy(1, 1);
  screen.erase_back();  // nothing before the first cell
  EXPECT_EQ(screen.wherex(), 1);
  EXPECT_EQ(screen.wherey(), 1);
}

TEST(Screen, WindowMovesTheOriginAndLimitsDirectWriting) {
  Screen screen;
  // Setting a window homes the cursor to its top left cell. wherex and gotoxy count from that
  // corner, while cursor_column and cursor_row count from the screen's: column 2 of a window
  // starting at 11 is screen column 11 + 2 - 1 = 12.
  screen.window(11, 6, 20, 7);
  EXPECT_EQ(screen.wherex(), 1);
  screen.gotoxy(2, 1);
  EXPECT_EQ(screen.cursor_column(), 12);
  EXPECT_EQ(screen.cursor_row(), 6);
  screen.gotoxy(11, 1);  // the window is only ten columns wide
  EXPECT_EQ(screen.cursor_column(), 12);
  screen.window(0, 0, 90, 30);  // not on the screen: ignored
  EXPECT_EQ(screen.cursor_column(), 12);
  screen.window(1, 1, 80, 25);
  EXPECT_EQ(screen.cursor_column(), 1);
}

}  // namespace
}  // namespace console
