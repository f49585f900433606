#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/core/key_buffer.hpp"
#include "console/terminal/keys.hpp"

namespace console::posix {

// What a key read from the terminal asks of the backend beyond going into
// the keyboard buffer.
class KeyActions {
 public:
  // Ctrl-Z: the program stops until it is brought back.
  virtual void suspend() = 0;
  // The terminal told it speaks the kitty keyboard protocol.
  virtual void kitty_keys_spoken() = 0;

 protected:
  ~KeyActions() = default;
};

// The terminal's keys on their way from the decoder to the keyboard buffer:
// what the decoder made of the bytes read, kept until the backend next
// hands it over. Its room is kept from the start, so that reading allocates
// nothing once it has it, and ending allocates nothing at all.
class TerminalKeys {
 public:
  using Clock = terminal::KeyDecoder::Clock;

  // Room for what the decoder makes of `chunk` bytes read at once.
  explicit TerminalKeys(std::size_t chunk);

  terminal::KeyDecoder& decoder() { return decoder_; }
  const terminal::KeyDecoder& decoder() const { return decoder_; }

  // Decodes `bytes` read at `now`.
  void feed(std::string_view bytes, Clock::time_point now) { decoder_.feed(bytes, now, decoded_); }
  // Decodes `bytes` read at `now`, and tells whether a Ctrl-C was among
  // them.
  bool feed_finding_ctrl_c(std::string_view bytes, Clock::time_point now);
  // Lets the decoder finish what its time is up for (a lone Esc).
  void expire(Clock::time_point now) { decoder_.expire(now, decoded_); }
  // Forgets what was decoded and not yet handed over.
  void drop_waiting() { decoded_.clear(); }
  // How many decoded items wait to be handed over.
  std::size_t waiting() const { return decoded_.size(); }
  // The foreground the terminal told among what waits, if it told one.
  std::optional<std::uint8_t> foreground_told() const;

  // Puts the keys that wait into `keys`, and asks `actions` for what the
  // others mean. What is handled may bring more (a write that waits reads
  // meanwhile), which waits for the next time. Stops once the program is to
  // end: what follows is not handled.
  void hand_over(KeyBuffer& keys, KeyActions& actions);

 private:
  terminal::KeyDecoder decoder_;
  std::vector<terminal::Decoded> decoded_;   // decoded, not yet handled
  std::vector<terminal::Decoded> handling_;  // being handled
};

}  // namespace console::posix
