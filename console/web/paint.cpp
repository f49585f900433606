/*
 * Rasterises a screen's character cells into a pixel buffer that lasts from one paint to the next.
 * Frame::paint asks painted_ which cells differ, draws those through paint_cell and records them,
 * so the buffer and the record must change together. Colours pass from the palette through
 * rgba_word into the buffer, and pixel() turns them back.
 */
#include "console/web/paint.hpp"

#include <algorithm>

#include "console/core/glyphs.hpp"

namespace console::web {
namespace {

constexpr std::uint32_t opaque = 0xFF000000;

// 0xRRGGBB as the four bytes R, G, B, A of a little-endian word.
constexpr std::uint32_t rgba_word(std::uint32_t rgb) {
  // Red and blue trade places: 0xAA5500 becomes 0xFF0055AA, which lies in memory as AA 55 00 FF.
  return opaque | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace

const std::array<std::uint32_t, 16> vga_palette{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int cursor_rgb(const Screen& screen) {
  const Cell& under = screen.cell(screen.cursor_column(), screen.cursor_row());
  return static_cast<int>(vga_palette[under.colours.fg & 0x0F]);
}

std::string row_text_utf8(const Screen& screen, int row) {
  std::string utf8;
  for (const char ch : screen.trimmed_row_text(row)) glyphs::append_utf8(utf8, ch);
  return utf8;
}

// Left unset: the first paint covers every pixel.
Frame::Frame() : pixels_(new std::uint32_t[static_cast<std::size_t>(frame_width) * frame_height]) {}

Rect Frame::paint(const Screen& screen) {
  // The bounds start inside out, so the first changed cell sets all four; columns count from 1, so
  // right stays 0 only when nothing changed.
  int left = columns + 1, right = 0, top = rows + 1, bottom = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (!painted_.changed(screen, column, row)) continue;
      const Cell& cell = screen.cell(column, row);
      paint_cell(column, row, cell);
      painted_.record(column, row, cell);
      left = std::min(left, column);
      right = std::max(right, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  }
  if (right == 0) return {};
  // Changes in columns 3 to 5 of row 2 give x 16, y 16, width 24, height 16.
  return {(left - 1) * glyph_width, (top - 1) * glyph_height, (right - left + 1) * glyph_width,
          (bottom - top + 1) * glyph_height};
}

void Frame::paint_cell(int column, int row, const Cell& cell) {
  // Background colours above 7 would be blinking text on a PC; the screen
  // model never holds them, and the mask keeps the lookup in range.
  const std::uint32_t fg = rgba_word(vga_palette[cell.colours.fg & 0x0F]);
  const std::uint32_t bg = rgba_word(vga_palette[cell.colours.bg & 0x07]);
  // Without the unsigned cast, bytes above 127 would index before the font where char is signed.
  const std::uint8_t* glyph = &pc_font[static_cast<unsigned char>(cell.ch) * static_cast<std::size_t>(glyph_height)];
  std::uint32_t* out = &pixels_.get()[static_cast<std::size_t>((row - 1) * glyph_height) * frame_width +
                                      static_cast<std::size_t>((column - 1) * glyph_width)];
  for (int y = 0; y < glyph_height; ++y, out += frame_width) {
    const unsigned bits = glyph[y];
    for (int x = 0; x < glyph_width; ++x) out[x] = (bits & (0x80u >> x)) ? fg : bg;
  }
}

std::uint32_t Frame::pixel(int x, int y) const {
  const std::uint32_t word = pixels_.get()[static_cast<std::size_t>(y) * frame_width + static_cast<std::size_t>(x)];
  // The same swap undoes itself, and the masks drop the alpha byte.
  return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
}

}  // namespace console::web
