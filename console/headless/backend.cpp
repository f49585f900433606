/*
 * Plays a script of keys against a virtual clock. wait() moves now_ to the next event or the
 * deadline, hands over the keys due by then and reports whether the window's fit changed. Tones
 * are timed by the same clock and recorded when they stop.
 */
#include "console/headless/backend.hpp"

#include <algorithm>

#include "console/headless/keys.hpp"

namespace console::headless {

void HeadlessBackend::type(key::Code code, Millis at) {
  // Times never decrease along the queue, so take_due_keys can stop at the first key not yet due:
  // after a key at 50 ms, one given 20 ms arrives at 50.
  if (!script_.empty()) at = std::max(at, script_.back().first);
  script_.emplace_back(at, code);
}

void HeadlessBackend::type(std::initializer_list<key::Code> codes) {
  for (key::Code code : codes) type(code);
}

void HeadlessBackend::type_text(std::string_view bytes) {
  for (const key::Code code : keys_of_text(bytes)) type(code);
}

void HeadlessBackend::take_due_keys(KeyBuffer& keys) {
  while (!script_.empty() && script_.front().first <= now_) {
    keys.push_back(script_.front().second);
    script_.pop_front();
  }
}

Backend::Woken HeadlessBackend::wait(Clock::time_point deadline, KeyBuffer& keys) {
  const bool small_before = window_small_at(now_);
  if (deadline == Clock::time_point::max()) {
    if (!small_before) painted_.keep_frame();
    take_due_keys(keys);
    if (!keys.empty() && !small_before) return {};
    // What comes next: a key, or room for the screen.
    if (small_before && (script_.empty() || script_.front().first >= small_.until)) {
      // The stretch excludes its end, so the screen fits here; a key due at this very moment is
      // left for the next wait.
      now_ = small_.until;
      return {.repaint = true};
    }
    if (script_.empty()) throw Quit{exit_status::console_lost};
    now_ = script_.front().first;
  } else if (deadline != look_only) {
    const Millis until = std::chrono::duration_cast<Millis>(deadline - now());
    delays_.push_back(std::max(until, Millis{0}));
    // A deadline already past gives a negative wait, which must not turn the clock back.
    now_ = std::max(now_, now_ + until);
  }
  take_due_keys(keys);
  return {.repaint = window_small_at(now_) != small_before};
}

void HeadlessBackend::start_tone(unsigned hz, std::optional<Millis>) {
  // A tone still sounding is recorded with its length up to now before tone_ is overwritten.
  stop_tone();
  sounding_ = true;
  tone_ = Tone{hz, now_, Millis{0}};
}

void HeadlessBackend::finish(const Screen& screen) {
  stop_tone();
  painted_.finish(screen);
}

void HeadlessBackend::stop_tone() {
  if (!sounding_) return;
  sounding_ = false;
  tone_.length = now_ - tone_.start;
  tones_.push_back(tone_);
}

}  // namespace console::headless
