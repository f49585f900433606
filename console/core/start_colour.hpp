#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The foreground the console starts in, which the first menu is drawn in.
// Every edition takes it from here: the Windows console from the colour
// under the cursor, a terminal from the default foreground it reports, the
// page from nothing.
namespace console {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 colours of the PC text palette as a VGA shows them.
inline constexpr std::array<Rgb, 16> pc_palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The PC colour nearest to `colour`.
std::uint8_t nearest_pc_colour(Rgb colour);

// Whether text in PC colour `colour` can be read on black: a contrast of
// at least 3 to 1 (the least WCAG asks of large text). Black, blue, red and
// dark gray fall short.
bool readable_on_black(std::uint8_t colour);

// The first foreground: the PC colour nearest to the one the console or
// terminal `told` it writes in; light gray where it told none, or where
// that colour could not be read on the black the program clears to (a
// light theme's dark text).
std::uint8_t start_foreground(std::optional<Rgb> told);

}  // namespace console
