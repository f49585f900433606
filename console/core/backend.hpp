#pragma once

#include <chrono>
#include <memory>
#include <optional>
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
// over when it is made and supplies only what differs from one console to
// another: showing a frame or the notice for a window too small, waiting
// for what comes from outside, the clock, the tone; finish() gives it back.
// When to show, wait and sound is the waiting loop's (wait_loop.hpp), the
// same for every backend.
class Backend {
 public:
  using Clock = std::chrono::steady_clock;

  // What a wait brought besides keys.
  struct Woken {
    // The console no longer shows what it showed (a resize, the program
    // resumed after a suspension): the next frame is shown whole.
    bool repaint = false;
  };

  virtual ~Backend() = default;

  // The colours of the cell under the cursor when the program started,
  // which are the console's first current colours.
  virtual Colours start_colours() const { return {}; }

  // Whether the console's window has room for the whole 80x25 screen.
  virtual bool screen_fits() = 0;
  // Shows `screen`: what changed since the last frame, or all of it when
  // `whole` (the console shows something else, or nothing known).
  virtual void present(const Screen& screen, bool whole) = 0;
  // Shows the notice that asks for a larger window, in place of the screen.
  virtual void show_notice() = 0;

  // The deadline of a look at what has come, without waiting.
  static constexpr Clock::time_point look_only = Clock::time_point::min();

  // Waits until `deadline` or until something comes from outside, and
  // hands back what came: keys added to `keys` in their order, a repaint
  // needed. A deadline that has passed (look_only) looks without waiting;
  // max() waits until something comes. Throws Quit when the program must end at once
  // (a termination signal, the console gone).
  virtual Woken wait(Clock::time_point deadline, KeyBuffer& keys) = 0;
  // Whether something is known to be waiting that a wait would hand back
  // at once, besides keys: a look at the keyboard with keys waiting then
  // waits for no time all the same.
  virtual bool attention_pending() const { return false; }
  // The backend's clock, which deadlines are counted on.
  virtual Clock::time_point now() const { return Clock::now(); }

  // Starts a tone of `hz`, just after the frame it follows was shown: for
  // `duration` when the program then waits that long, else until
  // stop_tone(). A zero duration is the shortest sound there is (a bell).
  virtual void start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) = 0;
  virtual void stop_tone() = 0;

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
