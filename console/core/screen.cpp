/*
 * Keeps the cells, cursor and window in step while two kinds of writing share them. Direct writing
 * works within the window and stamps the current colours; stream writing ignores the window and
 * changes characters only, until a scroll brings in a blank row. Both place a character, then move
 * the cursor at once, wrapping and scrolling if needed, so it rests on a cell ready for the next
 * write. Public methods that write cells take a new mark first; moving the cursor or choosing
 * colours takes none.
 */
#include "console/core/screen.hpp"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace console {

// Cells are compared as bytes, which is what they are.
static_assert(std::has_unique_object_representations_v<Cell>);

namespace {
// The last mark given to any screen's cells.
std::atomic<std::uint64_t> last_cells_mark{0};
}  // namespace

Screen::Screen(Colours start) : current_(start) {
  cells_.fill(Cell{' ', start});
  mark_cells_changed();
}

// The counter is shared by all screens, which keeps marks distinct between them. Relaxed order is
// enough, since only the number's uniqueness matters and no other data is published through it.
void Screen::mark_cells_changed() { cells_mark_ = last_cells_mark.fetch_add(1, std::memory_order_relaxed) + 1; }

void Screen::window(int left, int top, int right, int bottom) {
  // Bounds are inclusive screen positions. A window that fails the test changes nothing, not even
  // the cursor.
  const bool fits = 1 <= left && left <= right && right <= columns && 1 <= top && top <= bottom && bottom <= rows;
  if (!fits) return;
  window_ = {left, top, right, bottom};
  cursor_x_ = left;
  cursor_y_ = top;
}

void Screen::textcolor(int colour) { current_.fg = static_cast<std::uint8_t>(colour & 0x0F); }

// Only the low three bits count, so 12 gives 4.
void Screen::textbackground(int colour) { current_.bg = static_cast<std::uint8_t>(colour & 0x07); }

void Screen::clrscr() {
  mark_cells_changed();
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column) at(column, row) = Cell{' ', current_};
  cursor_x_ = window_.left;
  cursor_y_ = window_.top;
}

void Screen::gotoxy(int x, int y) {
  const int column = window_.left + x - 1;
  const int row = window_.top + y - 1;
  // With the window's left at 10, x = 3 means screen column 12. A position outside the window
  // leaves the cursor where it was.
  if (x < 1 || y < 1 || column > window_.right || row > window_.bottom) return;
  cursor_x_ = column;
  cursor_y_ = row;
}

void Screen::write_direct(std::string_view text) {
  mark_cells_changed();
  for (char ch : text) put_direct(ch);
}

void Screen::write_stream(std::string_view text) {
  mark_cells_changed();
  for (char ch : text) put_stream(ch);
}

void Screen::erase_back() {
  if (cursor_x_ > 1) {
    --cursor_x_;
  } else if (cursor_y_ > 1) {
    --cursor_y_;
    cursor_x_ = columns;
  } else {
    // At the screen's top left there is nothing to erase, so the mark stays too.
    return;
  }
  mark_cells_changed();
  at(cursor_x_, cursor_y_).ch = ' ';
}

bool Screen::same_row(const Screen& other, int row) const {
  // One memcmp covers the row because its cells are contiguous and have no padding bytes.
  return std::memcmp(&cell(1, row), &other.cell(1, row), sizeof(Cell) * columns) == 0;
}

std::string Screen::row_text(int row) const {
  std::string text(columns, ' ');
  for (int column = 1; column <= columns; ++column) text[column - 1] = cell(column, row).ch;
  return text;
}

std::string Screen::trimmed_row_text(int row) const {
  std::string text = row_text(row);
  // In an all-blank row the search gives npos, and adding 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void Screen::put_direct(char ch) {
  const auto line_feed = [this] {
    if (cursor_y_ < window_.bottom)
      ++cursor_y_;
    else
      scroll_up(window_.left, window_.top, window_.right, window_.bottom, current_);
  };
  switch (ch) {
    case '\n': line_feed(); return;
    case '\r': cursor_x_ = window_.left; return;
    default:
      at(cursor_x_, cursor_y_) = Cell{ch, current_};
      if (cursor_x_ < window_.right) {
        ++cursor_x_;
      } else {
        cursor_x_ = window_.left;
        line_feed();
      }
  }
}

void Screen::put_stream(char ch) {
  const auto new_line = [this] {
    // The row that scrolls in takes the colours of the cell the cursor was on.
    const Colours blank = at(cursor_x_, cursor_y_).colours;
    cursor_x_ = 1;
    if (cursor_y_ < rows)
      ++cursor_y_;
    else
      scroll_up(1, 1, columns, rows, blank);
  };
  switch (ch) {
    case '\n': new_line(); return;
    case '\r': cursor_x_ = 1; return;
    default:
      at(cursor_x_, cursor_y_).ch = ch;
      if (cursor_x_ < columns)
        ++cursor_x_;
      else
        new_line();
  }
}

void Screen::scroll_up(int left, int top, int right, int bottom, Colours blank) {
  // Going from the top down reads each row before it is overwritten.
  for (int row = top; row < bottom; ++row)
    for (int column = left; column <= right; ++column) at(column, row) = at(column, row + 1);
  for (int column = left; column <= right; ++column) at(column, bottom) = Cell{' ', blank};
}

}  // namespace console
