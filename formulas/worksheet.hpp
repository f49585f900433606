#pragma once

#include <functional>
#include <ostream>
#include <string_view>

#include "console/core/console.hpp"
#include "extended/extended.hpp"

namespace formulas {

// The numbers all four formulas share for the whole run. Each keeps what
// the last formula stored in it until another formula stores into it.
struct Worksheet {
  float a1 = 0;      // the first term
  float an = 0;      // formula a: the number of terms
  float v = 0;       // the value of the n-th term
  float d = 0;       // the common difference
  float n = 0;       // the number of terms, also the index of the last term
  float q = 0;       // the common ratio
  float i = 0;       // the counter of the power loop
  float pakape = 0;  // q raised to the n-th power
  float rez = 0;     // the sum
  float rez2 = 0;    // the first intermediate result
  float rez3 = 0;    // the second intermediate result
  float rez4 = 0;    // q - 1
};

// Every stored value is one expression evaluated in extended precision from
// the worksheet's floats, rounded to float once, when stored. Extended gives
// the same bits on every platform, whatever its long double is.
using ext = extended::Extended;
inline float store(ext value) { return static_cast<float>(value); }

// The program's whole-screen set-up: the text window is the whole screen,
// the background black, and the screen cleared in the current colours.
inline void clear_whole_screen(console::Console& con) {
  con.window(1, 1, console::columns, console::rows);
  con.textbackground(console::black);
  con.clrscr();
}

// Makes `out` write floating-point values the worksheet way (six digits
// after the point, trailing zeros dropped).
void use_worksheet_numbers(std::ostream& out);

// Clears the whole screen to black and writes `header` in yellow. The
// cells keep the foreground that was current before, so the prompts and
// working written after it through the stream show in that colour.
void coloured_set_up(console::Console& con, std::string_view header);

// Writes a prompt. Called again when what was typed was not a number.
using Prompt = std::function<void(std::ostream&)>;

// Writes `prompt` and reads one number into `value`. When the typed text
// holds no number there, says so, drops the rest of that line and asks
// again, so a typing mistake never leaves a stale value behind.
void ask(console::Console& con, float& value, const Prompt& prompt);
void ask(console::Console& con, float& value, std::string_view prompt);

}  // namespace formulas
