#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "console/core/backend.hpp"
#include "console/core/screen.hpp"
#include "console/core/wait_loop.hpp"

namespace console {

class Console;

// The buffer behind `Console::cout`: every write goes straight onto the
// screen by the stream rules.
class ScreenOutBuf final : public std::streambuf {
 public:
  explicit ScreenOutBuf(Screen& screen) : screen_(screen) {}

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  Screen& screen_;
};

// The buffer behind `Console::cin`: each time it runs dry it reads one line
// with echo from the keyboard. The whole line stays in the buffer, so a
// reader may put back what it took from it.
class LineInBuf final : public std::streambuf {
 public:
  explicit LineInBuf(Console& console) : console_(console) {}

 protected:
  int_type underflow() override;

 private:
  Console& console_;
  std::string line_;
};

// The PC text console the program runs on: the 80x25 screen, the keyboard
// buffer, the speaker and the clock, with the operations the program calls
// by their console names. Which backend presents it is hidden here; how the
// program waits is the same on every one of them (wait_loop.hpp).
class Console {
 public:
  explicit Console(Backend& backend, Colours start = {});
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Text screen.
  void window(int left, int top, int right, int bottom) { screen_.window(left, top, right, bottom); }
  void textcolor(int colour) { screen_.textcolor(colour); }
  void textbackground(int colour) { screen_.textbackground(colour); }
  void clrscr() { screen_.clrscr(); }
  void gotoxy(int x, int y) { screen_.gotoxy(x, y); }
  // Writes a fixed text in the current colours (there is no formatting).
  void cprintf(std::string_view text) { screen_.write_direct(text); }

  // Keyboard. bioskey(1) peeks (0 when no key waits), bioskey(0) takes the
  // next key, waiting for one; peek_key() and take_key() are the same two
  // under their own names. getch() takes a key and gives its character.
  int bioskey(int command);
  key::Code peek_key();
  key::Code take_key();
  int getch();
  // Waits until a key is waiting, without taking it.
  void wait_for_key();
  // Says which keys the program acts on: a full buffer drops others
  // before them, and bound_type_ahead() drops only others.
  void keep_keys_that_act(KeyBuffer::Acts acts) { keys_.keep_keys_that_act(acts); }
  // Without looking at the keyboard, drops the oldest keys of the run of
  // keys that do not act at the front of the buffer, ahead of the next key
  // that does, while that run is longer than `kept`.
  void bound_type_ahead(std::size_t kept);
  // Reads one line with echo at the cursor; Backspace corrects, Esc clears
  // what was typed, Enter ends the line. The result ends in "\n". A line
  // holds at most `line_capacity` characters, as PC line input does: more
  // are ignored, with one bell for the line.
  std::string read_line();
  static constexpr std::size_t line_capacity = 255;

  // Speaker and clock.
  void sound(unsigned hz);
  void nosound();
  void delay(unsigned milliseconds);

  // The short bell for keys that did not fit: dropped by a full keyboard
  // buffer, or typed beyond the end of a line, in the beep's pitch. A tone
  // the program itself is sounding is not cut short; the bell follows it.
  void bell();

  const Screen& screen() const { return screen_; }

 private:
  // After the backend added keys: one bell if some were dropped.
  void ring_for_lost_keys();

  WaitLoop loop_;
  Screen screen_;
  KeyBuffer keys_;
  bool sounding_ = false;      // the program's own tone is on
  bool bell_waiting_ = false;  // a bell to ring once that tone stops
  ScreenOutBuf out_buf_{screen_};
  LineInBuf in_buf_{*this};

 public:
  // The standard streams of the program: `cout` writes by the stream rules,
  // `cin` reads lines typed with echo.
  std::ostream cout{&out_buf_};
  std::istream cin{&in_buf_};
};

// The pitch of the PC's beep, in Hz.
inline constexpr unsigned beep_hz = 1000;

}  // namespace console
