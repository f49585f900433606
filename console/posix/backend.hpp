#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "console/core/backend.hpp"
#include "console/core/start_colour.hpp"
#include "console/posix/keys.hpp"
#include "console/posix/paint.hpp"
#include "console/posix/tty.hpp"

namespace console::posix {

// The console on a real terminal: what is typed decoded into PC key codes,
// the screen presented through the renderer in one write per frame, the
// tone on the Linux console's speaker or as the terminal bell. At start it
// asks which keyboard protocol the terminal speaks; a terminal that speaks
// the kitty protocol is switched to it, so Esc is known at once. What the
// terminal can do comes from its terminfo description; one that cannot
// position the cursor (TERM=dumb) is refused before anything is written to
// it.
//
// Where the program waits, a resize asks for a repaint, Ctrl-Z or SIGTSTP
// suspends with the terminal given back, and SIGINT, SIGTERM, SIGHUP or a
// vanished terminal end the program by Quit. A Ctrl-C read while the
// terminal takes no output ends the write, and the program with it.
class TerminalBackend final : public Backend, private KeyActions {
 public:
  // Takes over the terminal: `input` and `output` must be descriptors of
  // one terminal that can position the cursor. Throws NoConsole when they
  // are not.
  TerminalBackend(int input, int output);
  // Gives the terminal back as it was found, if finish() has not.
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // The foreground the terminal told it writes in, as the PC colour to
  // start in (light gray where it told none), on black.
  Colours start_colours() const override { return {start_foreground_, black}; }
  bool screen_fits() override { return fits_screen(size_); }
  void present(const Screen& screen, bool whole) override;
  void show_notice() override;
  Woken wait(Clock::time_point deadline, KeyBuffer& keys) override;
  bool attention_pending() const override { return quit_status_ != 0 || tty_.signal_pending(); }
  void start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) override;
  void stop_tone() override { tty_.stop_speaker(); }
  // Shows `screen` one last time, moves the cursor below it, ready for the
  // shell's prompt, and gives the terminal back.
  void finish(const Screen& screen) override;

 private:
  void take_over();
  void give_back();
  void suspend() override;
  void kitty_keys_spoken() override;
  void stop_until_foreground(int number);
  void await_answer_before_stop();
  bool leave_from_background();
  void flush();
  Tty::WhenFull when_full() const;
  void read_while_writing();
  void interrupt();
  // Waits for input or a signal until `deadline` (forever when it is max()),
  // handling whatever arrives. Returns once something was handled or the
  // deadline passed.
  void wait_once(KeyBuffer& keys, Clock::time_point deadline);
  void read_input(KeyBuffer& keys);
  void handle_events(const Tty::Events& events);
  void swallow_outstanding_answers();
  bool may_ask_foreground() const;
  void learn_start_foreground();
  void update_size();
  void record_undo();
  void quit_if_asked() const;
  void mark_lost();
  [[noreturn]] void lost();

  Tty tty_;
  bool kitty_enabled_ = false;
  bool finished_ = false;
  bool finishing_ = false;  // finish() or the destructor has begun
  bool terminal_gone_ = false;
  TerminalKeys keys_;
  TerminalPaint paint_;
  ConsoleSize size_{columns, rows};
  std::string output_;
  bool repaint_ = false;  // the terminal no longer shows the last frame
  int quit_status_ = 0;
  std::uint8_t start_foreground_ = console::start_foreground(std::nullopt);
};

}  // namespace console::posix
