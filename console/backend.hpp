#pragma once

#include <chrono>
#include <deque>

#include "console/keys.hpp"
#include "console/screen.hpp"

namespace console {

// The keyboard buffer: key codes in the order they were typed.
using KeyBuffer = std::deque<key::Code>;

// Thrown out of a wait when the program has to end at once: an interrupt or
// termination signal, or the terminal went away. `status` is the exit status.
struct Quit {
  int status = 0;
};

// Where the console meets the outside: the real terminal, or a scripted one
// for tests. The console model calls it only to show the screen, to collect
// keys, to wait and to sound the speaker.
class Backend {
 public:
  virtual ~Backend() = default;

  // Shows `screen`, then adds the keys that have already arrived to `keys`,
  // without waiting.
  virtual void poll_keys(const Screen& screen, KeyBuffer& keys) = 0;

  // Shows `screen`, then waits until `keys` holds at least one key.
  virtual void wait_for_key(const Screen& screen, KeyBuffer& keys) = 0;

  // Shows `screen`, then waits for `duration`; keys that arrive meanwhile
  // are added to `keys`.
  virtual void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) = 0;

  // Starts a tone of `hz` that sounds until nosound().
  virtual void sound(unsigned hz) = 0;
  virtual void nosound() = 0;
};

}  // namespace console
