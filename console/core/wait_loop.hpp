#pragma once

#include <chrono>
#include <optional>

#include "console/core/backend.hpp"
#include "console/core/key_buffer.hpp"
#include "console/core/screen.hpp"

namespace console {

// How the program waits, the same on every backend, over the few things a
// backend does (backend.hpp):
//  - what was written shows before the keyboard is looked at, even when
//    keys typed ahead mean the program never waits;
//  - a tone starts only once the frame it follows shows;
//  - while the window is too small for the screen, a notice asks for more
//    room and nothing goes on: keys typed meanwhile stay in the buffer and
//    are handled once the screen shows again;
//  - Ctrl-C ends the program, by Quit, wherever it waits.
// It keeps what the backend shows (nothing yet, the notice, the screen) and
// the tone waiting for its frame.
class WaitLoop {
 public:
  explicit WaitLoop(Backend& backend) : backend_(backend) {}
  WaitLoop(const WaitLoop&) = delete;
  WaitLoop& operator=(const WaitLoop&) = delete;

  // Shows `screen`, then adds the keys that have already arrived to `keys`,
  // without waiting. While `keys` holds some, the backend is asked only when
  // it has something pending: what arrived behind them is added, in its
  // order, by the next look or wait, and the first key, which a peek finds,
  // is the same either way. Right after a sleep, which ended with a look,
  // the backend is not asked again either.
  void poll_keys(const Screen& screen, KeyBuffer& keys);
  // Shows `screen`, then waits until `keys` holds at least one key.
  void wait_for_key(const Screen& screen, KeyBuffer& keys);
  // Shows `screen`, then waits for `duration`; keys that arrive meanwhile
  // are added to `keys`.
  void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration);

  // A tone of `hz` that starts once the next frame shows and sounds until
  // nosound().
  void sound(unsigned hz);
  void nosound();

 private:
  using Clock = Backend::Clock;

  void show(const Screen& screen);
  void show_frame(const Screen& screen, KeyBuffer& keys, std::optional<std::chrono::milliseconds> tone_length);
  void hold_while_notice(const Screen& screen, KeyBuffer& keys);
  void wait_once(const Screen& screen, KeyBuffer& keys, Clock::time_point deadline);

  enum class Shown { nothing, notice, screen };

  Backend& backend_;
  Shown shown_ = Shown::nothing;
  unsigned tone_waiting_ = 0;  // to start once the next frame shows
  bool sounding_ = false;
  bool sleep_just_looked_ = false;  // the last wait was a sleep's, which ends with a look
};

}  // namespace console
