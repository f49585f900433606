#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>

#include "console/core/key_buffer.hpp"
#include "console/core/screen.hpp"

namespace console {

// Thrown out of a wait when the program has to end at once: an interrupt or
// termination signal, or the console went away. `status` is the exit status.
// It is not a std::exception on purpose: it reports no error but carries
// the program back to main to end, and a handler meant for errors (a catch
// of std::exception) must not take it for one.
struct Quit {
  int status = 0;
};

// Where the console meets the outside: a real terminal, the Windows
// console, a browser page, or a scripted one for tests. A backend is taken
// over when it is made; the console model then calls it only to show the
// screen, to collect keys, to wait and to sound the speaker; finish() gives
// it back.
class Backend {
 public:
  virtual ~Backend() = default;

  // The colours of the cell under the cursor when the program started,
  // which are the console's first current colours.
  virtual Colours start_colours() const { return {}; }

  // Shows `screen`, then adds the keys that have already arrived to `keys`,
  // without waiting. While `keys` holds some, a backend may leave what
  // arrived behind them for the next call or wait, which adds it in its
  // order: the first key, which a peek finds, is the same either way.
  virtual void poll_keys(const Screen& screen, KeyBuffer& keys) = 0;

  // Shows `screen`, then waits until `keys` holds at least one key.
  virtual void wait_for_key(const Screen& screen, KeyBuffer& keys) = 0;

  // Shows `screen`, then waits for `duration`; keys that arrive meanwhile
  // are added to `keys`.
  virtual void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) = 0;

  // Starts a tone of `hz` that sounds until nosound().
  virtual void sound(unsigned hz) = 0;
  virtual void nosound() = 0;

  // Shows `screen` one last time and gives the console back as it was
  // found, leaving the last screen in view. Nothing is shown or waited for
  // afterwards.
  virtual void finish(const Screen& screen) = 0;
};

// There is no console to take over (input or output redirected, a terminal
// that cannot show the screen). The message says why, in a line for the
// user; nothing has been written to the console.
class NoConsole : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes over the console this build of the program runs on. Each backend
// library defines it, and the build links exactly one. Throws NoConsole.
std::unique_ptr<Backend> open_backend();

}  // namespace console
