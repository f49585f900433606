#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/core/screen.hpp"
#include "console/core/shown.hpp"

// The screen as a VGA card shows it: 640x400 pixels, each cell an 8x16
// glyph of the PC font in the cell's foreground on its background.
namespace console::web {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;
inline constexpr int frame_width = columns * glyph_width;
inline constexpr int frame_height = rows * glyph_height;

// The 16 colours of the VGA text palette as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> vga_palette;

// The PC font: 16 rows of 8 pixels for each byte value, the leftmost pixel
// in the top bit.
extern const std::array<std::uint8_t, 256 * glyph_height> pc_font;

// The cursor's colour as 0xRRGGBB: the foreground of the cell it is on, as
// on a VGA.
int cursor_rgb(const Screen& screen);

// A row's text without its trailing blanks, in UTF-8, as the page's text
// mirror shows it.
std::string row_text_utf8(const Screen& screen, int row);

// A pixel rectangle; empty when `width` is 0.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width == 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The pixels of the screen as RGBA bytes, row by row (as a canvas's
// ImageData holds them), kept between frames so only changed cells are
// painted again.
class Frame {
 public:
  Frame();

  // Paints the cells of `screen` that differ from the ones painted last and
  // returns the rectangle around them (everything the first time).
  Rect paint(const Screen& screen);

  const std::uint8_t* rgba() const { return reinterpret_cast<const std::uint8_t*>(pixels_.get()); }
  // The pixel at (x, y) as 0xRRGGBB.
  std::uint32_t pixel(int x, int y) const;

 private:
  void paint_cell(int column, int row, const Cell& cell);

  std::unique_ptr<std::uint32_t[]> pixels_;
  ShownCells painted_;
};

}  // namespace console::web
