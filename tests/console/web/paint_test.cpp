// The browser page's painting: the screen as VGA pixels.
#include "console/web/paint.hpp"

#include <gtest/gtest.h>

#include <string>

namespace console::web {
namespace {

class FrameTest : public ::testing::Test {
 protected:
  // The pixel at (x, y) of cell (column, row), counted from 0 inside it.
  std::uint32_t cell_pixel(int column, int row, int x, int y) const {
    return frame.pixel((column - 1) * glyph_width + x, (row - 1) * glyph_height + y);
  }
  void put(int column, int row, char ch, int fg, int bg) {
    screen.gotoxy(column, row);
    screen.textcolor(fg);
    screen.textbackground(bg);
    screen.write_direct(std::string(1, ch));
  }
  Screen screen;
  Frame frame;
};

TEST_F(FrameTest, TheFirstPaintCoversTheScreenAndAnUnchangedOneNothing) {
  EXPECT_EQ(frame.paint(screen), (Rect{0, 0, frame_width, frame_height}));
  EXPECT_TRUE(frame.paint(screen).empty());
}

TEST_F(FrameTest, OnlyChangedCellsArePaintedAgain) {
  frame.paint(screen);
  put(3, 2, 'x', white, blue);
  EXPECT_EQ(frame.paint(screen), (Rect{2 * glyph_width, 1 * glyph_height, glyph_width, glyph_height}));
  put(10, 5, 'y', white, blue);
  put(5, 4, 'z', white, blue);
  EXPECT_EQ(frame.paint(screen), (Rect{4 * glyph_width, 3 * glyph_height, 6 * glyph_width, 2 * glyph_height}));
}

// The full block (0xDB in code page 437) is all foreground, a blank all
// background, in each of the 16 VGA colours.
TEST_F(FrameTest, CellsShowThePaletteAndTheFontInCodePage437Order) {
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    put(colour + 1, 1, '\xDB', colour, (colour + 1) % 8);
    put(colour + 1, 2, ' ', white, colour % 8);
  }
  frame.paint(screen);
  for (int colour = 0; colour < 16; ++colour) {
    for (int y = 0; y < glyph_height; ++y) {
      for (int x = 0; x < glyph_width; ++x) {
        ASSERT_EQ(cell_pixel(colour + 1, 1, x, y), expected[colour]) << colour << " at " << x << "," << y;
        ASSERT_EQ(cell_pixel(colour + 1, 2, x, y), expected[colour % 8]) << colour;
      }
    }
  }
}

// A letter sets some pixels, not all: the glyph's bits, not a box.
TEST_F(FrameTest, LettersAreDrawnFromTheirGlyphs) {
  put(1, 1, 'A', yellow, black);
  frame.paint(screen);
  int lit = 0;
  for (int y = 0; y < glyph_height; ++y) {
    for (int x = 0; x < glyph_width; ++x) {
      const std::uint32_t pixel = cell_pixel(1, 1, x, y);
      ASSERT_TRUE(pixel == 0xFFFF55 || pixel == 0x000000) << std::hex << pixel;
      lit += pixel == 0xFFFF55;
      const bool bit = (pc_font['A' * glyph_height + y] & (0x80 >> x)) != 0;
      EXPECT_EQ(pixel == 0xFFFF55, bit) << x << "," << y;
    }
  }
  EXPECT_GT(lit, 10);
  EXPECT_LT(lit, glyph_width * glyph_height / 2);
}

}  // namespace
}  // namespace console::web
