/*
 * Remembers the cells last painted and compares a screen against them under the chosen likeness. A
 * frame asks for a row's changed span, paints it, then records it; recording without painting
 * would hide those changes from later comparisons.
 */
#include "console/core/shown.hpp"

namespace console {

namespace {

// What is recorded for a cell whose look is not known: its colours are
// outside the palette, so it matches no cell of a screen.
constexpr Cell unknown_cell{'\0', Colours{0xFF, 0xFF}};

bool is_blank(char ch) { return ch == ' ' || ch == '\0'; }

// Background counts even for blanks, while foreground counts only where a glyph shows. NUL and
// space are the same blank.
bool look_alike(const Cell& a, const Cell& b) {
  if (a.colours.bg != b.colours.bg) return false;
  if (is_blank(a.ch) && is_blank(b.ch)) return true;
  return a.ch == b.ch && a.colours.fg == b.colours.fg;
}

}  // namespace

ShownCells::ShownCells(Likeness likeness) : likeness_(likeness) { forget(); }

void ShownCells::forget() { cells_.fill(unknown_cell); }

void ShownCells::assume_all(const Cell& cell) { cells_.fill(cell); }

bool ShownCells::shows(int column, int row, const Cell& cell) const {
  const Cell& shown = cells_[index(column, row)];
  return likeness_ == Likeness::exact ? shown == cell : look_alike(shown, cell);
}

bool ShownCells::shows_row(const Screen& screen, int row) const {
  for (int column = 1; column <= columns; ++column)
    if (changed(screen, column, row)) return false;
  return true;
}

ShownCells::Span ShownCells::changed_span(const Screen& screen, int row) const {
  Span span;
  for (int column = 1; column <= columns; ++column) {
    if (!changed(screen, column, row)) continue;
    // Unchanged cells in between are included: changes at columns 3 and 9 give 3 to 9.
    if (span.empty()) span.first = column;
    span.last = column;
  }
  return span;
}

void ShownCells::record_span(const Screen& screen, int row, Span span) {
  // Column 0 of an empty span would index the cell before the row.
  if (span.empty()) return;
  for (int column = span.first; column <= span.last; ++column) record(column, row, screen.cell(column, row));
}

}  // namespace console
