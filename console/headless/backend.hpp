#pragma once

#include <chrono>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/core/backend.hpp"
#include "console/core/exit_status.hpp"
#include "console/headless/paint.hpp"

namespace console::headless {

// A console end for tests: keys come from a script, the clock is virtual
// (waits advance it instead of sleeping), tones and delays are recorded and
// every screen shown while waiting for a key is kept. The window has room
// for the screen but for a stretch of time a script may make it too small.
class HeadlessBackend final : public Backend {
 public:
  using Millis = std::chrono::milliseconds;

  struct Tone {
    unsigned hz = 0;
    Millis start{0};
    Millis length{0};
    friend bool operator==(const Tone&, const Tone&) = default;
  };

  // Scripts a key to arrive at `at` on the virtual clock (keys keep their
  // order: one scripted earlier than the previous arrives with it).
  void type(key::Code code, Millis at = Millis{0});
  void type(std::initializer_list<key::Code> codes);
  // Scripts the keys a terminal's bytes decode to ("1 5 9\r", "\x1b").
  void type_text(std::string_view bytes);
  // Scripts the window too small for the screen from `from` until `until`
  // on the virtual clock.
  void make_window_small(Millis from, Millis until) { small_ = {from, until}; }

  // How often the notice was shown, and the screen shown whole.
  int notices() const { return painted_.notices(); }
  int whole_frames() const { return painted_.whole_frames(); }

  // The virtual time since the start.
  Millis elapsed() const { return now_; }
  const std::vector<Tone>& tones() const { return tones_; }
  const std::vector<Millis>& delays() const { return delays_; }
  // The screens shown while the program waited for a key, oldest first.
  const std::vector<Screen>& frames() const { return painted_.frames(); }
  bool script_done() const { return script_.empty(); }

  bool screen_fits() override { return !window_small_at(now_); }
  void present(const Screen& screen, bool whole) override { painted_.present(screen, whole); }
  void show_notice() override { painted_.show_notice(); }
  // A look records nothing; a wait until a deadline is a delay, recorded;
  // a wait for a key records the screen shown as a frame, and with the
  // script used up it is the end of input: it throws Quit with the status
  // of a console that went away.
  Woken wait(Clock::time_point deadline, KeyBuffer& keys) override;
  Clock::time_point now() const override { return Clock::time_point{} + now_; }
  void start_tone(unsigned hz, std::optional<Millis> duration) override;
  void stop_tone() override;
  void finish(const Screen& screen) override;

  // The screen that finish() was given, if it was called.
  const std::optional<Screen>& final_screen() const { return painted_.final_screen(); }

 private:
  struct Stretch {
    Millis from{0};
    Millis until{0};
  };

  void take_due_keys(KeyBuffer& keys);
  bool window_small_at(Millis at) const { return small_.from <= at && at < small_.until; }

  std::deque<std::pair<Millis, key::Code>> script_;
  Millis now_{0};
  std::vector<Tone> tones_;
  std::vector<Millis> delays_;
  PaintRecord painted_;
  Stretch small_;
  bool sounding_ = false;
  Tone tone_;
};

}  // namespace console::headless

namespace console {
using headless::HeadlessBackend;
}
