#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

inline constexpr int columns = 80;
inline constexpr int rows = 25;

// The PC text palette: any of them as a foreground, the first eight as a
// background.
enum Colour : std::uint8_t {
  black,
  blue,
  green,
  cyan,
  red,
  magenta,
  brown,
  light_gray,
  dark_gray,
  light_blue,
  light_green,
  light_cyan,
  light_red,
  light_magenta,
  yellow,
  white,
};

// A cell's colours by palette number: foreground 0-15, background 0-7.
struct Colours {
  std::uint8_t fg = light_gray;
  std::uint8_t bg = black;
  friend bool operator==(const Colours&, const Colours&) = default;
};

struct Cell {
  char ch = ' ';
  Colours colours;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The 80x25 text screen: cells, one cursor, a text window and the current
// colours, with the writing rules of both kinds of text. Positions given to
// and returned by the text operations count from 1 within the window;
// `cell` takes screen positions (column 1-80, row 1-25).
class Screen {
 public:
  // A blank screen in `start` colours, which are also the current colours
  // (the colours of the cell under the cursor when the program starts).
  explicit Screen(Colours start = {});

  void window(int left, int top, int right, int bottom);
  void textcolor(int colour);
  void textbackground(int colour);
  void clrscr();
  void gotoxy(int x, int y);

  // Direct writing: the current colours; "\n" goes one row down in the same
  // column, "\r" to the window's first column; text wraps at the window's
  // right edge and the window scrolls up below its last row.
  void write_direct(std::string_view text);

  // Stream writing: characters keep the colours each cell already has;
  // "\n" goes to column 1 of the next row; text wraps at the right edge and
  // the screen scrolls up below the last row, the new row taking the
  // colours of the cell the cursor was on.
  void write_stream(std::string_view text);

  // Removes the character before the cursor the way line input corrects a
  // typing mistake: the cursor steps back one cell (to the end of the row
  // above from column 1) and that cell becomes a blank in its own colours.
  void erase_back();

  int wherex() const { return cursor_x_ - window_.left + 1; }
  int wherey() const { return cursor_y_ - window_.top + 1; }
  // The cursor in screen positions.
  int cursor_column() const { return cursor_x_; }
  int cursor_row() const { return cursor_y_; }
  Colours colours() const { return current_; }
  const Cell& cell(int column, int row) const { return cells_[index(column, row)]; }
  // Whether screen row `row` holds the same cells, character and colours,
  // as `other`'s.
  bool same_row(const Screen& other, int row) const;
  // A mark of the cells as they are: it changes whenever a write may have
  // changed a cell, and no two screens made or written apart share one, so
  // a painter that knows it shows the cells of a mark knows, without a look
  // at them, that nothing has changed since. A copy keeps the mark.
  std::uint64_t cells_mark() const { return cells_mark_; }

  // The characters of screen row `row`, trailing blanks included.
  std::string row_text(int row) const;
  // The same without its trailing blanks.
  std::string trimmed_row_text(int row) const;

 private:
  struct Window {
    int left = 1, top = 1, right = columns, bottom = rows;
  };

  static int index(int column, int row) { return (row - 1) * columns + (column - 1); }
  Cell& at(int column, int row) { return cells_[index(column, row)]; }
  void put_direct(char ch);
  void put_stream(char ch);
  void scroll_up(int left, int top, int right, int bottom, Colours blank);
  void mark_cells_changed();

  std::array<Cell, columns * rows> cells_{};
  std::uint64_t cells_mark_ = 0;
  Window window_;
  int cursor_x_ = 1;  // screen column
  int cursor_y_ = 1;  // screen row
  Colours current_;
};

}  // namespace console
