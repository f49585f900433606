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

namespace console {

// A console end for tests: keys come from a script, the clock is virtual
// (waits advance it instead of sleeping), tones and delays are recorded and
// every screen shown while waiting for a key is kept.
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

  Millis now() const { return now_; }
  const std::vector<Tone>& tones() const { return tones_; }
  const std::vector<Millis>& delays() const { return delays_; }
  // The screens shown while the program waited for a key, oldest first.
  const std::vector<Screen>& frames() const { return frames_; }
  bool script_done() const { return script_.empty(); }

  // Polls record no frame: frames are the screens the program waited on.
  void poll_keys(const Screen& screen, KeyBuffer& keys) override;
  // With the script used up this is the end of input: it throws Quit with
  // the status of a console that went away.
  void wait_for_key(const Screen& screen, KeyBuffer& keys) override;
  void sleep_for(const Screen& screen, KeyBuffer& keys, Millis duration) override;
  void sound(unsigned hz) override;
  void nosound() override;
  void finish(const Screen& screen) override;

  // The screen that finish() was given, if it was called.
  const std::optional<Screen>& final_screen() const { return final_screen_; }

 private:
  void take_due_keys(KeyBuffer& keys);

  std::deque<std::pair<Millis, key::Code>> script_;
  Millis now_{0};
  std::vector<Tone> tones_;
  std::vector<Millis> delays_;
  std::vector<Screen> frames_;
  std::optional<Screen> final_screen_;
  bool sounding_ = false;
  Tone tone_;
};

}  // namespace console
