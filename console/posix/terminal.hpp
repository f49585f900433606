#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "console/core/backend.hpp"
#include "console/core/key_decoder.hpp"
#include "console/core/renderer.hpp"
#include "console/posix/tty.hpp"

namespace console::posix {

// The console on a real terminal: what is typed decoded into PC key codes,
// the screen presented through the renderer in one write per frame, the
// tone on the Linux console's speaker or as the terminal bell. At start it
// asks which keyboard protocol the terminal speaks; a terminal that speaks
// the kitty protocol is switched to it, so Esc is known at once.
//
// Where the program waits, a resize repaints, Ctrl-Z or SIGTSTP suspends
// with the terminal given back, and Ctrl-C, SIGINT, SIGTERM, SIGHUP or a
// vanished terminal end the program by Quit.
class Terminal final : public Backend {
 public:
  // Takes over the terminal: `input` and `output` must be descriptors of
  // one terminal. Throws NoConsole when they are not.
  Terminal(int input, int output);
  // Gives the terminal back as it was found, if finish() has not.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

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
  void present(const Screen& screen);
  void flush();
  // Waits for input or a signal until `deadline` (forever when it is max()),
  // handling whatever arrives. Returns once something was handled or the
  // deadline passed.
  void wait_once(KeyBuffer& keys, Clock::time_point deadline);
  void read_input(KeyBuffer& keys);
  void handle_decoded(KeyBuffer& keys);
  void handle_events(const Tty::Events& events);
  void drain_query_answers();
  void update_size();
  void record_undo();
  void quit_if_asked() const;
  [[noreturn]] void lost();

  Tty tty_;
  bool kitty_enabled_ = false;
  bool attributes_answered_ = false;
  bool finished_ = false;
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

}  // namespace console::posix
