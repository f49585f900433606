#include "console/terminal/paint.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/core/glyphs.hpp"
#include "console/terminal/sequences.hpp"

namespace console::terminal {

namespace {

// The PC palette counts blue, green, cyan, red; ANSI counts red, green,
// yellow, blue.
constexpr std::array<int, 8> ansi_colour_of = {0, 4, 2, 6, 1, 5, 3, 7};

int sgr_foreground(int fg) { return fg < 8 ? 30 + ansi_colour_of[fg] : 90 + ansi_colour_of[fg - 8]; }
int sgr_base_foreground(int fg) { return 30 + ansi_colour_of[fg & 7]; }
constexpr int sgr_bold = 1;
constexpr int first_bright = 8;
int sgr_background(int bg) { return 40 + ansi_colour_of[bg & 7]; }

void append_number(std::string& out, int value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// A cursor movement or an erase, built and compared with others without
// allocating: the renderer weighs several for every move.
class Sequence {
 public:
  Sequence() = default;
  Sequence(std::size_t count, char byte) {
    for (std::size_t k = 0; k < count; ++k) append(byte);
  }

  void append(char byte) {
    if (size_ < bytes_.size()) bytes_[size_++] = byte;
  }
  void append(std::string_view text) {
    for (char byte : text) append(byte);
  }
  void append(const Sequence& other) { append(other.view()); }
  void append_number(int value) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }

  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  // Room for the longest: a movement down and then along, "ESC [ 24 B" and
  // "CR ESC [ 79 C", with the screen's numbers of at most two digits.
  std::array<char, 24> bytes_{};
  std::size_t size_ = 0;
};

// "ESC [ n <final>", with n left out where it would be 1.
Sequence csi(int n, char final) {
  Sequence sequence;
  sequence.append(ansi::csi);
  if (n != 1) sequence.append_number(n);
  sequence.append(final);
  return sequence;
}

// The shortest way from the cursor at (from_x, from_y), which may be
// Renderer::unknown_position, to (column, row); by CHA only where the
// terminal has it (`moves_to_column`).
Sequence cheapest_move(int from_x, int from_y, int column, int row, bool moves_to_column) {
  Sequence best;
  best.append(ansi::csi);
  if (row != 1 || column != 1) best.append_number(row);
  if (column != 1) {
    best.append(';');
    best.append_number(column);
  }
  best.append('H');
  if (from_x == Renderer::unknown_position) return best;

  Sequence vertical;
  const int dy = row - from_y;
  if (dy == 1)
    vertical.append('\n');  // output is raw: a plain line feed keeps the column
  else if (dy > 1)
    vertical = csi(dy, 'B');
  else if (dy < 0)
    vertical = csi(-dy, 'A');

  Sequence horizontal;
  const int dx = column - from_x;
  if (dx != 0) {
    horizontal.append('\r');
    if (column != 1) horizontal.append(csi(column - 1, 'C'));
    const Sequence alternative =
        dx > 0 ? csi(dx, 'C') : (dx >= -3 ? Sequence(static_cast<std::size_t>(-dx), '\b') : csi(-dx, 'D'));
    if (alternative.size() < horizontal.size()) horizontal = alternative;
    const Sequence absolute = csi(column, 'G');
    if (moves_to_column && absolute.size() < horizontal.size()) horizontal = absolute;
  }
  if (vertical.size() + horizontal.size() < best.size()) {
    best = vertical;
    best.append(horizontal);
  }
  return best;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\0'; }

// The last row shown with a character other than a blank; 0 for a blank
// screen.
int last_row_with_text(const ShownCells& shown) {
  for (int row = rows; row >= 1; --row) {
    for (int column = 1; column <= columns; ++column) {
      if (!is_blank(shown.cell(column, row).ch)) return row;
    }
  }
  return 0;
}

int cell_index(int column, int row) { return (row - 1) * columns + (column - 1); }

int column_of(int index) { return index % columns + 1; }
int row_of(int index) { return index / columns + 1; }

}  // namespace

void Renderer::render(const Screen& screen, ConsoleSize size, std::string& out) {
  if (!fits_screen(size)) {
    if (state_ != State::notice || size != size_) show_notice(size, out);
    size_ = size;
    return;
  }
  // Most frames (every look at the keyboard) follow no write: where the
  // terminal shows the cells of the screen's mark, only the cursor may
  // have moved, and a row whose cells it shows needs nothing.
  const bool shows_last_frame = state_ == State::screen && size == size_;
  size_ = size;
  if (shows_last_frame && screen.cells_mark() == shown_mark_) {
    move_to(screen.cursor_column(), screen.cursor_row(), out);
    return;
  }
  if (!shows_last_frame) repaint_from_blank(screen, out);
  std::optional<int> tail;  // found once a row needs it
  for (int row = 1; row <= rows; ++row) {
    if (shows_last_frame && shown_.shows_row(screen, row)) continue;
    if (!tail) tail = blank_tail_start(screen);
    if (update_row(screen, row, *tail, out) == RowUpdate::erased_to_end) break;
  }
  move_to(screen.cursor_column(), screen.cursor_row(), out);
  shown_mark_ = screen.cells_mark();
}

void Renderer::release(std::string& out) {
  if (state_ == State::unknown) {
    if (colours_known_) out += ansi::reset_colours;
  } else if (state_ == State::notice) {
    out += ansi::reset_colours;
    out += ansi::new_line;
  } else {
    out += ansi::reset_colours;
    // Below the program's screen. Where the terminal has no row below it,
    // the shell goes on below the last row that holds text, so that every
    // row stays in view; only a screen whose last row holds text scrolls.
    const int last_text_row = last_row_with_text(shown_);
    if (size_.rows > rows) {
      move_to(1, rows + 1, out);
    } else if (last_text_row < rows) {
      move_to(1, last_text_row + 1, out);
    } else {
      move_to(1, rows, out);
      out += '\n';
    }
  }
  state_ = State::unknown;
  colours_known_ = false;
  cursor_x_ = cursor_y_ = unknown_position;
}

void Renderer::repaint_from_blank(const Screen& screen, std::string& out) {
  // Where erase sequences fill with the current background, the blank
  // screen costs a few bytes instead of two thousand blanks. On a larger
  // terminal the area beyond the 80x25 screen takes the same background,
  // as the rest of a PC monitor would.
  const Colours blank = screen.cell(1, 1).colours;
  out += ansi::cursor_home;
  cursor_x_ = cursor_y_ = 1;
  colours_known_ = false;
  outside_bg_ = blank.bg;
  state_ = State::screen;
  if (options_.erase_fills_background) {
    set_colours(blank, out);
    out += ansi::erase_screen;
    shown_.assume_all(Cell{' ', blank});
    return;
  }
  // Erasing shows the terminal's own background: it only clears what was
  // there, and every cell of the screen is then written, blanks as blanks.
  // Beyond the screen the terminal keeps its own background, so that what
  // is sent does not grow with the terminal's size.
  out += ansi::reset_colours;
  out += ansi::erase_screen;
  shown_.forget();
}

void Renderer::show_notice(ConsoleSize size, std::string& out) {
  const std::array<std::string, 2> notice = too_small_notice(size);
  out += ansi::reset_colours;
  out += ansi::cursor_home;
  out += ansi::erase_screen;
  out += notice[0];
  out += ansi::new_line;
  out += notice[1];
  state_ = State::notice;
  colours_known_ = false;
  cursor_x_ = cursor_y_ = unknown_position;
}

// The index of the first cell from which every cell to the end of the
// screen is blank on the background of the last cell.
int Renderer::blank_tail_start(const Screen& screen) const {
  const int background = screen.cell(columns, rows).colours.bg;
  for (int row = rows; row >= 1; --row) {
    for (int column = columns; column >= 1; --column) {
      const Cell& cell = screen.cell(column, row);
      if (!is_blank(cell.ch) || cell.colours.bg != background) return cell_index(column, row) + 1;
    }
  }
  return 0;
}

Renderer::RowUpdate Renderer::update_row(const Screen& screen, int row, int blank_tail, std::string& out) {
  for (int column = 1; column <= columns; ++column) {
    const Cell& wanted = screen.cell(column, row);
    if (shown_.shows(column, row, wanted)) continue;
    const bool may_erase = options_.erase_fills_background;
    if (may_erase && cell_index(column, row) >= blank_tail && try_erase_to_end(screen, column, row, out)) {
      return RowUpdate::erased_to_end;
    }
    if (may_erase && is_blank(wanted.ch)) {
      const int erased_up_to = try_erase_blank_run(screen, column, row, out);
      if (erased_up_to != 0) {
        column = erased_up_to;
        continue;
      }
    }
    if (cursor_y_ == row && cursor_x_ != unknown_position && cursor_x_ < column &&
        cheaper_to_rewrite(screen, row, cursor_x_, column,
                           cheapest_move(cursor_x_, cursor_y_, column, row, options_.moves_to_column).size())) {
      while (cursor_x_ < column) write_cell(screen.cell(cursor_x_, row), out);
    }
    move_to(column, row, out);
    write_cell(wanted, out);
  }
  return RowUpdate::done;
}

// From (column, row) on, every cell is to be blank on one background. One
// erase-to-end does it where it touches nothing that must stay: the whole
// terminal is the screen, or what lies beyond the screen has that
// background already. Worth it only when several cells change.
bool Renderer::try_erase_to_end(const Screen& screen, int column, int row, std::string& out) {
  const Cell blank{' ', screen.cell(column, row).colours};
  const bool whole_terminal = size_.columns == columns && size_.rows == rows;
  if (!whole_terminal && blank.colours.bg != outside_bg_) return false;
  int changed = 0;
  constexpr int enough = 4;
  for (int index = cell_index(column, row); index < columns * rows && changed < enough; ++index) {
    if (!shown_.shows(column_of(index), row_of(index), blank)) ++changed;
  }
  if (changed < enough) return false;
  move_to(column, row, out);
  set_background(blank.colours, out);
  out += ansi::erase_to_end;
  for (int index = cell_index(column, row); index < columns * rows; ++index)
    shown_.record(column_of(index), row_of(index), blank);
  return true;
}

// Where the changed cell at `column` starts a run of blanks on one
// background, erases the run up to its last changed cell in place when
// that is shorter than writing blanks. Returns the last column erased, or
// 0 when nothing was.
int Renderer::try_erase_blank_run(const Screen& screen, int column, int row, std::string& out) {
  const Colours blank = screen.cell(column, row).colours;
  int last_changed = column;
  int changed = 0;
  for (int c = column; c <= columns; ++c) {
    const Cell& wanted = screen.cell(c, row);
    if (!is_blank(wanted.ch) || wanted.colours.bg != blank.bg) break;
    if (!shown_.shows(c, row, wanted)) {
      last_changed = c;
      ++changed;
    }
  }
  const int count = last_changed - column + 1;
  const Sequence erase = csi(count, 'X');
  if (static_cast<std::size_t>(changed) <= erase.size()) return 0;
  move_to(column, row, out);
  set_background(blank, out);
  out += erase.view();
  for (int c = column; c <= last_changed; ++c) shown_.record(c, row, Cell{' ', blank});
  return last_changed;
}

// Erasing shows no foreground, so only the background needs to be right.
void Renderer::set_background(Colours blank, std::string& out) {
  set_colours(colours_known_ ? Colours{pen_.fg, blank.bg} : blank, out);
}

// Whether sending the unchanged cells [from, to) again costs fewer bytes
// than a cursor movement of `move_cost` bytes over them.
bool Renderer::cheaper_to_rewrite(const Screen& screen, int row, int from, int to, std::size_t move_cost) const {
  if (!colours_known_) return false;
  std::size_t cost = 0;
  for (int column = from; column < to; ++column) {
    const Cell& cell = screen.cell(column, row);
    const bool same_pen = is_blank(cell.ch) ? cell.colours.bg == pen_.bg : cell.colours == pen_;
    if (!same_pen) return false;
    cost += glyphs::utf8_length(cell.ch);
    if (cost >= move_cost) return false;
  }
  return true;
}

void Renderer::write_cell(const Cell& cell, std::string& out) {
  if (!(is_blank(cell.ch) && colours_known_ && pen_.bg == cell.colours.bg)) set_colours(cell.colours, out);
  glyphs::append_utf8(out, cell.ch);
  shown_.record(cursor_x_, cursor_y_, cell);
  // Past the last column terminals differ in where the cursor is.
  if (++cursor_x_ > columns) cursor_x_ = cursor_y_ = unknown_position;
}

void Renderer::set_colours(Colours wanted, std::string& out) {
  const bool fg_changes = !colours_known_ || wanted.fg != pen_.fg;
  const bool bg_changes = !colours_known_ || wanted.bg != pen_.bg;
  if (!fg_changes && !bg_changes) return;
  if (options_.bright_by_bold) {
    set_colours_by_bold(wanted, fg_changes, bg_changes, out);
  } else {
    out += colours_known_ ? ansi::csi : ansi::reset_then;
    if (fg_changes) append_number(out, sgr_foreground(wanted.fg));
    if (fg_changes && bg_changes) out += ';';
    if (bg_changes) append_number(out, sgr_background(wanted.bg));
    out += 'm';
  }
  pen_ = wanted;
  colours_known_ = true;
}

// With 8 colours: a bright foreground is bold with its base colour. Bold
// is left by a reset, which every such terminal knows (SGR 22 not all),
// so that both colours are given again.
void Renderer::set_colours_by_bold(Colours wanted, bool fg_changes, bool bg_changes, std::string& out) {
  const bool wanted_bold = wanted.fg >= first_bright;
  const bool pen_bold = colours_known_ && pen_.fg >= first_bright;
  const bool reset = !colours_known_ || (pen_bold && !wanted_bold);
  out += reset ? ansi::reset_then : ansi::csi;
  if (reset || fg_changes) {
    if (wanted_bold && !pen_bold) {
      append_number(out, sgr_bold);
      out += ';';
    }
    append_number(out, sgr_base_foreground(wanted.fg));
  }
  if (reset || bg_changes) {
    if (reset || fg_changes) out += ';';
    append_number(out, sgr_background(wanted.bg));
  }
  out += 'm';
}

void Renderer::move_to(int column, int row, std::string& out) {
  if (cursor_x_ == column && cursor_y_ == row) return;
  out += cheapest_move(cursor_x_, cursor_y_, column, row, options_.moves_to_column).view();
  cursor_x_ = column;
  cursor_y_ = row;
}

}  // namespace console::terminal
