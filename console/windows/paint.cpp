/*
 * Converts cells to the console's form and collects one run per changed row. Painter::paint takes
 * the span from shown_, converts it and records it as shown. A caller that drops a run therefore
 * leaves those cells stale.
 */
#include "console/windows/paint.hpp"

#include "console/core/glyphs.hpp"

namespace console::windows {

namespace {

constexpr unsigned background_shift = 4;
constexpr unsigned foreground_mask = 0x0F;
constexpr unsigned background_mask = 0x07;

}  // namespace

// Foreground 14 on background 1 gives 0x1E; a background of 9 also becomes 1, since only three
// bits are kept.
std::uint16_t attribute_of(Colours colours) {
  return static_cast<std::uint16_t>((colours.fg & foreground_mask) |
                                    ((colours.bg & background_mask) << background_shift));
}

Colours colours_of(std::uint16_t attribute) {
  return {static_cast<std::uint8_t>(attribute & foreground_mask),
          static_cast<std::uint8_t>((attribute >> background_shift) & background_mask)};
}

ConsoleCell console_cell_of(const Cell& cell) {
  return {glyphs::unicode_of(static_cast<unsigned char>(cell.ch)), attribute_of(cell.colours)};
}

std::vector<RowPaint> Painter::paint(const Screen& screen) {
  std::vector<RowPaint> runs;
  for (int row = 1; row <= rows; ++row) {
    const ShownCells::Span span = shown_.changed_span(screen, row);
    if (span.empty()) continue;
    RowPaint run{row, span.first, {}};
    // Both ends count: columns 3 to 5 make 3 cells.
    run.cells.reserve(static_cast<std::size_t>(span.last - span.first + 1));
    for (int column = span.first; column <= span.last; ++column)
      run.cells.push_back(console_cell_of(screen.cell(column, row)));
    shown_.record_span(screen, row, span);
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace console::windows
