#pragma once

#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/backend.hpp"
#include "console/key_decoder.hpp"
#include "console/renderer.hpp"

namespace console {

// The console on a real terminal: raw input decoded into PC key codes, the
// screen presented through the renderer in one write per frame, the tone
// on the Linux console's speaker or as the terminal bell. Signals become
// bytes on a self-pipe, handled where the program waits: a resize repaints,
// Ctrl-Z or SIGTSTP suspends with the terminal given back, and Ctrl-C,
// SIGINT, SIGTERM, SIGHUP or a vanished terminal end the program by Quit.
//
// Only one may exist at a time (signal handlers need one place to reach).
class Terminal final : public Backend {
 public:
  // Takes over the terminal: `input` and `output` must be descriptors of
  // one terminal. Throws std::system_error when they are not.
  Terminal(int input, int output);
  // Gives the terminal back as it was found; the last frame stays visible.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void poll_keys(const Screen& screen, KeyBuffer& keys) override;
  void wait_for_key(const Screen& screen, KeyBuffer& keys) override;
  void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) override;
  void sound(unsigned hz) override;
  void nosound() override;

  // Shows `screen` one last time and moves the cursor below it, ready for
  // the shell's prompt.
  void finish(const Screen& screen);

 private:
  using Clock = std::chrono::steady_clock;

  void take_over();
  void give_back();
  void suspend();
  void present(const Screen& screen);
  void flush();
  // Waits for input or a signal until `deadline` (forever when it is max()),
  // handling whatever arrives. Returns once something was handled or the
  // deadline passed.
  void wait_once(KeyBuffer& keys, Clock::time_point deadline);
  void read_input(KeyBuffer& keys);
  void handle_decoded(KeyBuffer& keys);
  void handle_signals();
  void drain_query_answers();
  void update_size();
  void lost();
  void record_undo();

  int in_;
  int out_;
  termios original_{};
  bool taken_over_ = false;
  bool on_linux_console_ = false;
  bool tone_on_ = false;
  bool kitty_enabled_ = false;
  bool attributes_answered_ = false;
  Clock::time_point queried_at_{};
  unsigned bell_hz_ = 0;  // a tone the bell will sound during the next delay
  KeyDecoder decoder_;
  std::vector<Decoded> decoded_;
  Renderer renderer_;
  TerminalSize size_{columns, rows};
  std::string output_;
  const Screen* shown_ = nullptr;
  int quit_status_ = 0;
};

}  // namespace console
