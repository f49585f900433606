/*
 * Turns a reported colour into a palette number in two steps: the nearest palette entry by squared
 * RGB distance, then a contrast test on that entry, since it is what gets drawn. A missing report
 * or a failed test gives light gray.
 */
#include "console/core/start_colour.hpp"

#include <cmath>

#include "console/core/screen.hpp"

namespace console {

namespace {

int squared_distance(Rgb a, Rgb b) {
  const auto square = [](int d) { return d * d; };
  return square(a.red - b.red) + square(a.green - b.green) + square(a.blue - b.blue);
}

// The relative luminance of an sRGB colour, from 0 (black) to 1 (white).
double luminance(Rgb colour) {
  const auto linear = [](std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

}  // namespace

std::uint8_t nearest_pc_colour(Rgb colour) {
  std::uint8_t nearest = 0;
  for (std::uint8_t candidate = 1; candidate < pc_palette.size(); ++candidate) {
    // The strict comparison keeps the lower number on a tie.
    if (squared_distance(colour, pc_palette[candidate]) < squared_distance(colour, pc_palette[nearest]))
      nearest = candidate;
  }
  return nearest;
}

bool readable_on_black(std::uint8_t colour) {
  // The contrast of two colours is (L1 + 0.05) / (L2 + 0.05); black's L is 0.
  constexpr double least_contrast = 3.0, flare = 0.05;
  // The limit of 3 needs a luminance of at least 0.1. Dark gray has about 0.091, giving 0.141 /
  // 0.05, about 2.8, so it fails.
  return (luminance(pc_palette[colour & 0x0F]) + flare) / flare >= least_contrast;
}

std::uint8_t start_foreground(std::optional<Rgb> told) {
  if (!told) return light_gray;
  const std::uint8_t nearest = nearest_pc_colour(*told);
  return readable_on_black(nearest) ? nearest : std::uint8_t{light_gray};
}

}  // namespace console
