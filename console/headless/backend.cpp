#include "console/headless/backend.hpp"

#include <algorithm>

#include "console/terminal/keys.hpp"

namespace console::headless {

void HeadlessBackend::type(key::Code code, Millis at) {
  if (!script_.empty()) at = std::max(at, script_.back().first);
  script_.emplace_back(at, code);
}

void HeadlessBackend::type(std::initializer_list<key::Code> codes) {
  for (key::Code code : codes) type(code);
}

void HeadlessBackend::type_text(std::string_view bytes) {
  terminal::KeyDecoder decoder;
  std::vector<terminal::Decoded> decoded;
  const terminal::KeyDecoder::Clock::time_point start{};
  decoder.feed(bytes, start, decoded);
  decoder.expire(start + terminal::KeyDecoder::default_esc_timeout, decoded);
  for (const terminal::Decoded& item : decoded)
    if (item.kind == terminal::Decoded::Kind::key) type(item.value);
}

void HeadlessBackend::take_due_keys(KeyBuffer& keys) {
  while (!script_.empty() && script_.front().first <= now_) {
    keys.push_back(script_.front().second);
    script_.pop_front();
  }
}

void HeadlessBackend::present(const Screen& screen, bool whole) {
  shown_ = &screen;
  if (whole) ++whole_frames_;
}

Backend::Woken HeadlessBackend::wait(Clock::time_point deadline, KeyBuffer& keys) {
  const bool small_before = window_small_at(now_);
  if (deadline == Clock::time_point::max()) {
    if (shown_ && !small_before) frames_.push_back(*shown_);
    take_due_keys(keys);
    if (!keys.empty() && !small_before) return {};
    // What comes next: a key, or room for the screen.
    if (small_before && (script_.empty() || script_.front().first >= small_.until)) {
      now_ = small_.until;
      return {.repaint = true};
    }
    if (script_.empty()) throw Quit{exit_status::console_lost};
    now_ = script_.front().first;
  } else if (deadline != look_only) {
    const Millis until = std::chrono::duration_cast<Millis>(deadline - now());
    delays_.push_back(std::max(until, Millis{0}));
    now_ = std::max(now_, now_ + until);
  }
  take_due_keys(keys);
  return {.repaint = window_small_at(now_) != small_before};
}

void HeadlessBackend::start_tone(unsigned hz, std::optional<Millis>) {
  stop_tone();
  sounding_ = true;
  tone_ = Tone{hz, now_, Millis{0}};
}

void HeadlessBackend::finish(const Screen& screen) {
  stop_tone();
  final_screen_ = screen;
}

void HeadlessBackend::stop_tone() {
  if (!sounding_) return;
  sounding_ = false;
  tone_.length = now_ - tone_.start;
  tones_.push_back(tone_);
}

}  // namespace console::headless
