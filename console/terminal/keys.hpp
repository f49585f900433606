#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/keys.hpp"

namespace console::terminal {

// One thing recognised in the bytes a terminal sends.
struct Decoded {
  enum class Kind : std::uint8_t {
    key,                // `value` is a key code
    kitty_flags,        // the terminal answered the kitty keyboard query; `value` holds its flags
    device_attributes,  // the terminal answered the primary device attributes query
    answer,             // another answer of the terminal (a cursor position, a mode report)
    foreground,         // the terminal told its default foreground (OSC 10); `value` is the PC colour to start in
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
//
// String controls (DCS, OSC, SOS, PM and APC: ESC P, ESC ], ESC X, ESC ^
// and ESC _, up to ST or BEL) are never keys: their bytes are dropped as
// they come, so a string of any length costs nothing. A byte that no string
// holds (a control such as CR, CAN or SUB) ends one, as terminals end it,
// and is decoded on its own. A long string (a clipboard sent by OSC 52)
// may come over a slow link in pieces with pauses between them, so only a
// pause of `string_timeout` ends one short: what comes before then is
// still the string's. ESC P and the others alone
// are Alt with P and the others, known once `esc_timeout` passes. Where no
// UTF-8 character is under way, a byte from 0x80 is no text, and the C1
// controls CSI, SS3, DCS, OSC, SOS, PM, APC and ST in their 8-bit form mean
// what their ESC forms do.
//
// A mouse report in the X10 form, ESC [ M and three bytes of any value,
// is one unknown sequence: the three bytes are no keys.
//
// The answer to the foreground colour query (OSC 10 ; rgb:R/G/B) is the
// one string that means something: the PC colour to start in.
//
// The terminal's answers to queries are never keys, whatever their length:
// only the start of a sequence is kept, the rest is skipped to its final
// byte. An answer's bytes may come in pieces over a slow link; while one is
// expected (expect_answer), a lone ESC or ESC [ is held as the start of the
// answer until it has arrived or the expected time is over, and the pieces
// of an answer wait for each other that long too. What is left of an answer
// cut short is dropped, not turned into keys.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds default_esc_timeout{20};
  // Longer than the wait for the answer to the start-up query (1.5 s), a
  // link's round trip and more.
  static constexpr std::chrono::milliseconds string_timeout{2000};

  explicit KeyDecoder(std::chrono::milliseconds esc_timeout = default_esc_timeout);

  // Decodes `bytes`, which arrived at `now`, appending what they complete.
  void feed(std::string_view bytes, Clock::time_point now, std::vector<Decoded>& out);

  // Resolves a held-back sequence once its timeout has passed by `now`.
  void expire(Clock::time_point now, std::vector<Decoded>& out);

  // When `expire` will next have work, or nothing if no bytes are held back.
  std::optional<Clock::time_point> deadline() const;

  // The answer to the device attributes query (which the terminal sends
  // after the answers to any queries before it) will have arrived by
  // `until`, if it comes at all. Ends when that answer is decoded.
  void expect_answer(Clock::time_point until) { answer_due_ = until; }
  bool answer_expected() const { return answer_due_.has_value(); }
  std::optional<Clock::time_point> answer_due() const { return answer_due_; }

 private:
  void decode_byte(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void start(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_escape(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_sequence(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_character(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_x10_mouse(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void start_in_8_bits(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void open_string(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void continue_string(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out);
  void end_string();
  void finish_string(std::vector<Decoded>& out);
  void hold(unsigned char byte, Clock::time_point now);
  void finish_sequence(unsigned char final_byte, std::vector<Decoded>& out);
  void resolve_held(std::vector<Decoded>& out);
  bool holding_answer() const;
  bool holding_x10_mouse() const;
  bool may_start_answer() const;
  void clear();

  std::chrono::milliseconds esc_timeout_;
  std::string pending_;     // bytes of an unfinished sequence or UTF-8 character
  bool overlong_ = false;   // the held sequence outgrew pending_; the rest is skipped
  bool eight_bit_ = false;  // the held sequence began with its C1 byte, not with ESC
  // A string control being skipped, and in it, what is left of a UTF-8
  // character.
  enum class String : std::uint8_t { none, text, escape };
  String string_ = String::none;
  std::uint8_t string_character_left_ = 0;
  // The start of an OSC string, where the terminal answers the foreground
  // query; the rest of a longer one is dropped as any string is.
  static constexpr std::size_t osc_kept = 40;
  bool osc_ = false;
  std::array<char, osc_kept> osc_head_{};
  std::uint8_t osc_length_ = 0;
  // The timeout runs from the latest held byte, so a sequence whose bytes
  // keep arriving stays alive however slowly the link delivers it.
  Clock::time_point last_byte_at_{};
  std::optional<Clock::time_point> answer_due_;
};

}  // namespace console::terminal
