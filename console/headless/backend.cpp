/*
 * Replays scripted keys against a virtual clock that only waiting and sleeping move forward.
 * Polls, waits and sleeps all hand over due keys through take_due_keys. A tone is recorded once it
 * ends, so tests read tones after nosound or finish.
 */
#include "console/headless/backend.hpp"

#include <algorithm>

#include "console/terminal/keys.hpp"

namespace console {

void HeadlessBackend::type(key::Code code, Millis at) {
  // Keeps the script sorted, so take_due_keys need only check the front: after a key at 500 ms,
  // one given 0 is stored at 500.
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
  // A trailing lone ESC stays held in the decoder until this expiry turns it into the Esc key.
  decoder.expire(start + terminal::KeyDecoder::default_esc_timeout, decoded);
  for (const terminal::Decoded& item : decoded)
    if (item.kind == terminal::Decoded::Kind::key) type(item.value);
}

void HeadlessBackend::poll_keys(const Screen&, KeyBuffer& keys) { take_due_keys(keys); }

void HeadlessBackend::take_due_keys(KeyBuffer& keys) {
  while (!script_.empty() && script_.front().first <= now_) {
    keys.push_back(script_.front().second);
    script_.pop_front();
  }
}

void HeadlessBackend::wait_for_key(const Screen& screen, KeyBuffer& keys) {
  frames_.push_back(screen);
  take_due_keys(keys);
  if (!keys.empty()) return;
  if (script_.empty()) throw Quit{exit_status::console_lost};
  // The front key is later than now_ here, so the clock never runs backwards.
  now_ = script_.front().first;
  take_due_keys(keys);
}

void HeadlessBackend::sleep_for(const Screen&, KeyBuffer& keys, Millis duration) {
  delays_.push_back(duration);
  now_ += duration;
  take_due_keys(keys);
}

void HeadlessBackend::sound(unsigned hz) {
  // Records a tone still sounding before tone_ is overwritten.
  nosound();
  sounding_ = true;
  tone_ = Tone{hz, now_, Millis{0}};
}

void HeadlessBackend::finish(const Screen& screen) {
  nosound();
  final_screen_ = screen;
}

void HeadlessBackend::nosound() {
  if (!sounding_) return;
  sounding_ = false;
  tone_.length = now_ - tone_.start;
  tones_.push_back(tone_);
}

}  // namespace console
