#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/keys.hpp"

namespace console {

// One thing recognised in the bytes a terminal sends.
struct Decoded {
  enum class Kind : std::uint8_t {
    key,                // `value` is a key code
    kitty_flags,        // the terminal answered the kitty keyboard query; `value` holds its flags
    device_attributes,  // the terminal answered the primary device attributes query
  };
  Kind kind = Kind::key;
  std::uint16_t value = 0;

  friend bool operator==(const Decoded&, const Decoded&) = default;
};

// Turns terminal input bytes into PC key codes. Pure: bytes and the time
// they arrived go in, keys come out; nothing here reads a clock or a file.
//
// A lone ESC byte is held back until either more bytes show it to start a
// sequence, or `esc_timeout` passes without any, when it becomes the Esc key.
// Incomplete sequences that time out are resolved the same way. A sequence
// is always consumed up to its final byte, and a byte that cannot continue
// a sequence ends it and is then decoded on its own, so no key is lost.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds default_esc_timeout{20};

  explicit KeyDecoder(std::chrono::milliseconds esc_timeout = default_esc_timeout);

  // Decodes `bytes`, which arrived at `now`, appending what they complete.
  void feed(std::string_view bytes, Clock::time_point now, std::vector<Decoded>& out);

  // Resolves a held-back sequence once its timeout has passed by `now`.
  void expire(Clock::time_point now, std::vector<Decoded>& out);

  // When `expire` will next have work, or nothing if no bytes are held back.
  std::optional<Clock::time_point> deadline() const;

 private:
  void decode_byte(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void start(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_escape(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_sequence(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_character(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void hold(unsigned char byte, Clock::time_point now);
  void finish_sequence(unsigned char final_byte, std::vector<Decoded>& out);
  void resolve_held(std::vector<Decoded>& out);
  void clear();

  std::chrono::milliseconds esc_timeout_;
  std::string pending_;  // bytes of an unfinished sequence or UTF-8 character
  bool overlong_ = false;  // the held sequence outgrew pending_; the rest is skipped
  // The timeout runs from the latest held byte, so a sequence whose bytes
  // keep arriving stays alive however slowly the link delivers it.
  Clock::time_point last_byte_at_{};
};

}  // namespace console
