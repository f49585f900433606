#pragma once

#include <array>

#include "console/core/screen.hpp"

namespace console {

// What a backend last showed of the screen, cell by cell: each frame
// compares the screen with it, shows only the cells that changed, and
// records them. One record per backend, whatever it paints with (escape
// sequences, console cells, pixels).
class ShownCells {
 public:
  // When a shown cell counts as showing a screen cell: `exact`, the same
  // character in the same colours; `by_look`, the same glyph on the same
  // background, so that blanks match whatever their foreground (a terminal,
  // where a blank shows no foreground at all).
  enum class Likeness { exact, by_look };

  // Starts knowing nothing shown.
  explicit ShownCells(Likeness likeness = Likeness::exact);

  // Nothing is known to be shown: every cell counts as changed.
  void forget();
  // Every cell shows `cell` (a screen just erased in its colours).
  void assume_all(const Cell& cell);

  // Whether the cell at (column, row) shows `cell`.
  bool shows(int column, int row, const Cell& cell) const;
  // Whether the cell at (column, row) differs from `screen`'s.
  bool changed(const Screen& screen, int column, int row) const {
    return !shows(column, row, screen.cell(column, row));
  }
  // Whether every cell of `row` shows `screen`'s.
  bool shows_row(const Screen& screen, int row) const;
  // What the cell at (column, row) shows.
  const Cell& cell(int column, int row) const { return cells_[index(column, row)]; }
  // The cell at (column, row) now shows `cell`.
  void record(int column, int row, const Cell& cell) { cells_[index(column, row)] = cell; }

  // The columns of a row from `first` to `last`; empty when `first` is 0.
  struct Span {
    int first = 0;
    int last = 0;
    bool empty() const { return first == 0; }
    friend bool operator==(const Span&, const Span&) = default;
  };
  // From the first to the last cell of `row` that changed.
  Span changed_span(const Screen& screen, int row) const;
  // The cells of `span` on `row` now show what `screen` has there.
  void record_span(const Screen& screen, int row, Span span);

 private:
  static int index(int column, int row) { return (row - 1) * columns + (column - 1); }

  Likeness likeness_;
  std::array<Cell, columns * rows> cells_{};
};

}  // namespace console
