#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/core/screen.hpp"

namespace console {

// The size of the window a backend shows the screen in, in cells.
struct ConsoleSize {
  int columns = 0;
  int rows = 0;
  friend bool operator==(const ConsoleSize&, const ConsoleSize&) = default;
};

// Whether a window of `size` can show the whole 80x25 screen.
constexpr bool fits_screen(ConsoleSize size) { return size.columns >= columns && size.rows >= rows; }

// The two lines shown instead of the screen in a window smaller than
// 80x25, each cut to the window's width: every backend shows the same,
// naming what the screen is drawn in by its edition's word for it.
std::array<std::string, 2> too_small_notice(ConsoleSize size, std::string_view drawn_in = "a terminal");

}  // namespace console
