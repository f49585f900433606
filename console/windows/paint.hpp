#pragma once

#include <cstdint>
#include <vector>

#include "console/core/screen.hpp"
#include "console/core/shown.hpp"

// The screen as the Windows console's buffer holds it, and which of its
// cells a frame writes. Kept free of <windows.h> so that it is built and
// tested everywhere; the backend hands the cells to WriteConsoleOutputW.
namespace console::windows {

// A cell of the console's buffer: a UTF-16 character and the attribute
// word, whose low byte is the PC's attribute (foreground in bits 0-3,
// background in bits 4-6).
struct ConsoleCell {
  char16_t character = u' ';
  std::uint16_t attribute = 0;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

std::uint16_t attribute_of(Colours colours);
Colours colours_of(std::uint16_t attribute);
// The cell as the console shows it: the PC's glyph for its byte.
ConsoleCell console_cell_of(const Cell& cell);

// One run of cells to write on a row of the screen, from `first_column`.
struct RowPaint {
  int row = 0;
  int first_column = 0;
  std::vector<ConsoleCell> cells;
  friend bool operator==(const RowPaint&, const RowPaint&) = default;
};

// Decides what a frame writes: after forget(), every row whole; then on
// each row the run from its first to its last changed cell.
class Painter {
 public:
  // Nothing is known to be in the buffer (the first frame, a resize).
  void forget() { shown_.forget(); }
  // The runs that bring the buffer to `screen`; from now on they count as
  // written.
  std::vector<RowPaint> paint(const Screen& screen);

 private:
  ShownCells shown_;
};

}  // namespace console::windows
