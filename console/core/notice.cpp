/*
 * Builds both lines from the given size and cuts each to the window's width, leaving where they
 * are placed to the caller.
 */
#include "console/core/notice.hpp"

namespace console {

std::array<std::string, 2> too_small_notice(ConsoleSize size, std::string_view drawn_in) {
  const auto fitted = [&size](std::string line) {
    // A width of zero or less leaves the line whole.
    if (size.columns > 0 && line.size() > static_cast<std::size_t>(size.columns)) line.resize(size.columns);
    return line;
  };
  const std::string now = "This one is " + std::to_string(size.columns) + "x" + std::to_string(size.rows) + ".";
  return {fitted("progresija needs " + std::string(drawn_in) + " of 80x25 or more."), fitted(now)};
}

}  // namespace console
