/*
 * Each override makes the same call on the backend given to the constructor and hands back its
 * result unchanged. A derived class overrides the calls it wants to observe or alter, and calls
 * ForwardingBackend's own version to reach the wrapped backend, since to_ is private.
 */
#pragma once

#include "console/core/backend.hpp"

namespace testing_support {

// A backend that passes everything on to another, for tests that watch or
// change one of the calls.
class ForwardingBackend : public console::Backend {
 public:
  explicit ForwardingBackend(console::Backend& to) : to_(to) {}

  console::Colours start_colours() const override { return to_.start_colours(); }
  bool screen_fits() override { return to_.screen_fits(); }
  void present(const console::Screen& screen, bool whole) override { to_.present(screen, whole); }
  void show_notice() override { to_.show_notice(); }
  Woken wait(Clock::time_point deadline, console::KeyBuffer& keys) override { return to_.wait(deadline, keys); }
  bool attention_pending() const override { return to_.attention_pending(); }
  Clock::time_point now() const override { return to_.now(); }
  void start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) override {
    to_.start_tone(hz, duration);
  }
  void stop_tone() override { to_.stop_tone(); }
  void finish(const console::Screen& screen) override { to_.finish(screen); }

 private:
  // Not owned: the wrapped backend must outlive this object.
  console::Backend& to_;
};

}  // namespace testing_support
