/*
 * Each public wait shows the frame first, then goes through wait_once, which alone calls the
 * backend's wait, turns an interrupt into Quit and redraws after a repaint. shown_ decides whether
 * the next present is a whole one. A tone from sound() stays in tone_waiting_ until show_frame has
 * the screen up.
 */
#include "console/core/wait_loop.hpp"

#include <utility>

#include "console/core/exit_status.hpp"

namespace console {

void WaitLoop::poll_keys(const Screen& screen, KeyBuffer& keys) {
  show_frame(screen, keys, std::nullopt);
  // A sleep ends with a look at what came; the first look after it, with
  // only the program's own steps between, would be the same look again.
  const bool just_looked = std::exchange(sleep_just_looked_, false);
  if ((keys.empty() && !just_looked) || backend_.attention_pending()) wait_once(screen, keys, Backend::look_only);
  // The look may have brought up the notice, which must go before the caller handles a key.
  hold_while_notice(screen, keys);
}

void WaitLoop::wait_for_key(const Screen& screen, KeyBuffer& keys) {
  sleep_just_looked_ = false;
  show_frame(screen, keys, std::nullopt);
  while (keys.empty() || shown_ == Shown::notice) wait_once(screen, keys, Clock::time_point::max());
}

void WaitLoop::sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) {
  show_frame(screen, keys, duration);
  // Taken after the frame shows, so time spent held at the notice does not shorten the sleep.
  const Clock::time_point end = backend_.now() + duration;
  // Even a zero duration waits once and so looks for keys; a wait that ends early resumes towards
  // the same end.
  do {
    wait_once(screen, keys, end);
  } while (backend_.now() < end);
  hold_while_notice(screen, keys);
  sleep_just_looked_ = true;
}

void WaitLoop::sound(unsigned hz) {
  if (sounding_) backend_.stop_tone();
  tone_waiting_ = hz;
  sounding_ = hz != 0;
}

void WaitLoop::nosound() {
  backend_.stop_tone();
  tone_waiting_ = 0;
  sounding_ = false;
}

void WaitLoop::show(const Screen& screen) {
  if (!backend_.screen_fits()) {
    if (shown_ != Shown::notice) backend_.show_notice();
    shown_ = Shown::notice;
    return;
  }
  backend_.present(screen, shown_ != Shown::screen);
  shown_ = Shown::screen;
}

void WaitLoop::show_frame(const Screen& screen, KeyBuffer& keys, std::optional<std::chrono::milliseconds> tone_length) {
  show(screen);
  hold_while_notice(screen, keys);
  // The exchange empties the slot, so later frames do not restart the tone.
  if (const unsigned hz = std::exchange(tone_waiting_, 0); hz != 0) backend_.start_tone(hz, tone_length);
}

void WaitLoop::hold_while_notice(const Screen& screen, KeyBuffer& keys) {
  while (shown_ == Shown::notice) wait_once(screen, keys, Clock::time_point::max());
}

void WaitLoop::wait_once(const Screen& screen, KeyBuffer& keys, Clock::time_point deadline) {
  const Backend::Woken woken = backend_.wait(deadline, keys);
  if (keys.take_interrupt()) throw Quit{exit_status::interrupted};
  if (woken.repaint) {
    // Forgetting what was shown makes show() draw the notice again or the screen whole.
    shown_ = Shown::nothing;
    show(screen);
  }
}

}  // namespace console
