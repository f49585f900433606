// What the Windows console backend writes into the console's buffer: the
// PC's attribute byte and glyphs, every row on the first frame, then on
// each row only the run of cells that changed.
#include "console/windows/paint.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace console::windows {
namespace {

constexpr Colours yellow_on_blue{yellow, blue};

TEST(WindowsPaint, AttributesAreThePcAttributeByte) {
  // The foreground is the low four bits and the background the three above them: yellow is 14 and
  // blue is 1, so 1 * 16 + 14 = 0x1E.
  EXPECT_EQ(attribute_of(yellow_on_blue), 0x1E);
  EXPECT_EQ(attribute_of(Colours{light_gray, black}), 0x07);
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const Colours colours{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)};
      EXPECT_EQ(colours_of(attribute_of(colours)), colours) << fg << " on " << bg;
    }
  }
  // 0x9E is 0x1E with bit 7 set; colours_of drops that bit, so both bytes give the same colours.
  EXPECT_EQ(colours_of(0x9E), yellow_on_blue) << "the blink bit is no background colour";
}

TEST(WindowsPaint, CellsShowThePcGlyphOfTheirByte) {
  struct Case {
    char byte;
    char16_t shown;
  };
  // Byte 0x01 must come out as its picture, a smiling face, and not as a control character.
  for (const Case& c : {Case{'a', u'a'}, Case{'\x01', u'\u263A'}, Case{'\xDB', u'\u2588'}, Case{'\xB0', u'\u2591'}}) {
    const ConsoleCell cell = console_cell_of(Cell{c.byte, yellow_on_blue});
    // The cast through unsigned char makes a failure print 0xDB as 219, not as a negative number
    // where char is signed.
    EXPECT_EQ(cell.character, c.shown) << static_cast<int>(static_cast<unsigned char>(c.byte));
    EXPECT_EQ(cell.attribute, 0x1E);
  }
}

TEST(WindowsPaint, TheFirstFrameWritesEveryRowWholeAndAnUnchangedOneNothing) {
  Screen screen;
  screen.write_stream("progresija");
  Painter painter;
  const std::vector<RowPaint> first = painter.paint(screen);
  // An ASSERT, since the loop indexes first by row - 1 and relies on one entry for each row, in
  // order from the top.
  ASSERT_EQ(first.size(), static_cast<std::size_t>(rows));
  for (int row = 1; row <= rows; ++row) {
    EXPECT_EQ(first[row - 1].row, row);
    EXPECT_EQ(first[row - 1].first_column, 1);
    EXPECT_EQ(first[row - 1].cells.size(), static_cast<std::size_t>(columns));
  }
  EXPECT_EQ(first[0].cells[0], (ConsoleCell{u'p', 0x07}));
  // The word fills indexes 0 to 9, so index 10 is the first blank after it, still light gray on
  // black.
  EXPECT_EQ(first[0].cells[10], (ConsoleCell{u' ', 0x07}));
  EXPECT_TRUE(painter.paint(screen).empty());
}

TEST(WindowsPaint, AChangeWritesItsRowFromTheFirstToTheLastChangedCell) {
  Screen screen;
  Painter painter;
  painter.paint(screen);
  screen.gotoxy(5, 3);
  screen.write_stream("x");
  screen.gotoxy(9, 3);
  screen.textcolor(yellow);
  screen.write_direct("y");
  const std::vector<RowPaint> runs = painter.paint(screen);
  // Both changes are on row 3, so they share one run, from column 5 to column 9: 9 - 5 + 1 = 5
  // cells.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].row, 3);
  EXPECT_EQ(runs[0].first_column, 5);
  ASSERT_EQ(runs[0].cells.size(), 5u) << "the unchanged cells between are written again";
  EXPECT_EQ(runs[0].cells.front(), (ConsoleCell{u'x', 0x07}));
  EXPECT_EQ(runs[0].cells[1], (ConsoleCell{u' ', 0x07}));
  EXPECT_EQ(runs[0].cells.back(), (ConsoleCell{u'y', 0x0E}));

  // Writing moved the cursor on, so it has to go back to column 9 to rewrite the same letter in
  // another colour.
  screen.gotoxy(9, 3);
  screen.textcolor(light_blue);
  screen.write_direct("y");
  const std::vector<RowPaint> recoloured = painter.paint(screen);
  ASSERT_EQ(recoloured.size(), 1u) << "a new colour alone is a change";
  EXPECT_EQ(recoloured[0].first_column, 9);
  EXPECT_EQ(recoloured[0].cells, (std::vector<ConsoleCell>{{u'y', 0x09}}));
}

TEST(WindowsPaint, ForgettingWritesEverythingAgain) {
  Screen screen;
  Painter painter;
  painter.paint(screen);
  // The screen has not changed, so without this call the next paint would return no rows.
  painter.forget();
  EXPECT_EQ(painter.paint(screen).size(), static_cast<std::size_t>(rows));
}

}  // namespace
}  // namespace console::windows
