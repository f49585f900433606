#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "console/core/backend.hpp"
#include "console/core/start_colour.hpp"
#include "console/posix/tty.hpp"
#include "console/terminal/keys.hpp"
#include "console/terminal/paint.hpp"

namespace console::posix {

// The console on a real terminal: what is typed decoded into PC key codes,
// the screen presented through the renderer in one write per frame, the
// tone on the Linux console's speaker or as the terminal bell, started once
// the frame it follows is shown. At start it asks which keyboard protocol
// the terminal speaks; a terminal that speaks the kitty protocol is
// switched to it, so Esc is known at once. What the terminal can do comes
// from its terminfo description; one that cannot position the cursor
// (TERM=dumb) is refused before anything is written to it.
//
// While the terminal is too small for the screen, a notice asks for more
// room and the program waits: keys typed meanwhile stay in the buffer and
// are handled once the screen is shown again.
//
// Where the program waits, a resize repaints, Ctrl-Z or SIGTSTP suspends
// with the terminal given back, and Ctrl-C, SIGINT, SIGTERM, SIGHUP or a
// vanished terminal end the program by Quit.
class Terminal final : public Backend {
 public:
  // Takes over the terminal: `input` and `output` must be descriptors of
  // one terminal that can position the cursor. Throws NoConsole when they
  // are not.
  Terminal(int input, int output);
  // Gives the terminal back as it was found, if finish() has not.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The foreground the terminal told it writes in, as the PC colour to
  // start in (light gray where it told none), on black.
  Colours start_colours() const override { return {start_foreground_, black}; }
  void poll_keys(const Screen& screen, KeyBuffer& keys) override;
  void wait_for_key(const Screen& screen, KeyBuffer& keys) override;
  void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) override;
  void sound(unsigned hz) override;
  void nosound() override;
  // Shows `screen` one last time, moves the cursor below it, ready for the
  // shell's prompt, and gives the terminal back.
  void finish(const Screen& screen) override;

 private:
  using Clock = Tty::Clock;

  void take_over();
  void give_back();
  void suspend();
  void stop_until_foreground(int number);
  void await_answer_before_stop();
  bool leave_from_background();
  void present(const Screen& screen);
  void start_tone(std::optional<std::chrono::milliseconds> duration);
  bool screen_shown() const { return fits_screen(size_); }
  void wait_until_shown(KeyBuffer& keys);
  void flush();
  Tty::WhenFull when_full() const;
  void read_while_writing();
  void interrupt();
  // Waits for input or a signal until `deadline` (forever when it is max()),
  // handling whatever arrives. Returns once something was handled or the
  // deadline passed.
  void wait_once(KeyBuffer& keys, Clock::time_point deadline);
  void read_input(KeyBuffer& keys);
  void handle_decoded(KeyBuffer& keys);
  void handle_events(const Tty::Events& events);
  void swallow_outstanding_answers();
  bool may_ask_foreground() const;
  void learn_start_foreground();
  void update_size();
  void record_undo();
  void render_last_frame(const Screen& screen);
  void quit_if_asked() const;
  void mark_lost();
  [[noreturn]] void lost();

  Tty tty_;
  bool kitty_enabled_ = false;
  bool finished_ = false;
  bool finishing_ = false;  // finish() or the destructor has begun
  bool terminal_gone_ = false;
  unsigned tone_hz_ = 0;  // a tone to start once the next frame is shown
  terminal::KeyDecoder decoder_;
  std::vector<terminal::Decoded> decoded_;   // decoded, not yet handled
  std::vector<terminal::Decoded> handling_;  // being handled
  terminal::Renderer renderer_;
  ConsoleSize size_{columns, rows};
  std::string output_;
  const Screen* shown_ = nullptr;
  int quit_status_ = 0;
  std::uint8_t start_foreground_ = console::start_foreground(std::nullopt);
};

}  // namespace console::posix
