// The first foreground, from what the console or the terminal tells of the
// colour it writes in.
#include "console/core/start_colour.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "console/core/screen.hpp"

namespace console {
namespace {

// The told colour is matched to the nearest of the 16 PC colours, which is kept only if it is
// readable on black; otherwise, or when nothing is told, light gray is used. So 55 57 53 comes
// nearest to dark gray and still starts as light gray.
TEST(StartForeground, IsTheNearestReadablePcColourOrLightGray) {
  struct Case {
    const char* name;
    std::optional<Rgb> told;
    int expected;
  };
  const Case cases[] = {
      {"nothing told", std::nullopt, light_gray},
      {"xterm's default, black on white", Rgb{0x00, 0x00, 0x00}, light_gray},
      {"a light theme's dark gray text", Rgb{0x33, 0x33, 0x33}, light_gray},
      {"a light theme's dark blue text", Rgb{0x00, 0x2B, 0x80}, light_gray},
      {"Tango's dark gray, nearest dark gray", Rgb{0x55, 0x57, 0x53}, light_gray},
      {"VTE's light gray", Rgb{0xD3, 0xD7, 0xCF}, light_gray},
      {"green, as on a green-on-blue console", Rgb{0x00, 0xAA, 0x00}, green},
      {"a phosphor green", Rgb{0x33, 0xFF, 0x33}, light_green},
      {"white", Rgb{0xFF, 0xFF, 0xFF}, white},
      {"amber", Rgb{0xFF, 0xB0, 0x00}, yellow},
      {"Solarized's body text", Rgb{0x83, 0x94, 0x96}, light_gray},
      {"cyan", Rgb{0x00, 0xAA, 0xAA}, cyan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(start_foreground(c.told), c.expected);
  }
}

TEST(StartForeground, EveryPcColourIsItsOwnNearestAndTheDarkOnesAreNotReadable) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    // A std::uint8_t would be printed as a character, so the trace converts it to a number.
    SCOPED_TRACE(static_cast<int>(colour));
    EXPECT_EQ(nearest_pc_colour(pc_palette[colour]), colour);
    // These four fall back to light gray, and the other twelve must come back unchanged.
    const bool dark = colour == black || colour == blue || colour == red || colour == dark_gray;
    EXPECT_EQ(readable_on_black(colour), !dark);
    // The braces give both branches the type std::uint8_t.
    EXPECT_EQ(start_foreground(pc_palette[colour]), dark ? std::uint8_t{light_gray} : colour);
  }
}

}  // namespace
}  // namespace console
