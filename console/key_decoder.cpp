#include "console/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace console {
namespace {

using key::Code;

constexpr unsigned char esc_byte = 0x1B;

// Longer than anything a terminal sends for a key or a reply; the bytes of a
// longer sequence are skipped up to its end.
constexpr std::size_t max_sequence_length = 32;

constexpr Code make_code(unsigned scan, unsigned character) {
  return static_cast<Code>((scan << 8) | character);
}

constexpr unsigned scan_of(Code code) { return code >> 8; }

void emit(std::vector<Decoded>& out, Code code) { out.push_back({Decoded::Kind::key, code}); }

// ---------------------------------------------------------------------------
// Keys that type characters

// The character keys of a US keyboard, row by row: the scan code of the
// row's first key, and what each key types without and with Shift.
struct KeyRow {
  unsigned first_scan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr std::array<KeyRow, 5> us_layout{{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
}};

struct TypingKey {
  unsigned scan = 0;
  char plain = 0;
  char shifted = 0;
};

// The key that types `c`, with or without Shift (scan 0 if none does).
TypingKey typing_key(char c) {
  for (const KeyRow& row : us_layout) {
    auto at = row.plain.find(c);
    if (at == std::string_view::npos) at = row.shifted.find(c);
    if (at != std::string_view::npos) {
      return {row.first_scan + static_cast<unsigned>(at), row.plain[at], row.shifted[at]};
    }
  }
  return {};
}

// Ctrl types a control character only with the keys of @ A-Z [ \ ] ^ _
// (so the 2, 6 and - keys too); a PC has no code for Ctrl with the others.
Code ctrl_code(const TypingKey& key) {
  for (char c : {key.plain, key.shifted}) {
    if (c >= '@' && c <= '_') return make_code(key.scan, c & 0x1F);
  }
  return key::unknown_sequence;
}

// The BIOS gives Alt with the top row (1..0, -, =) codes 0x78..0x83 instead
// of their scan codes, and Alt-Tab a code of its own.
Code alt_code(unsigned scan) {
  constexpr unsigned tab_scan = 0x0F;
  if (scan == tab_scan) return 0xA500;
  if (scan >= 0x02 && scan <= 0x0D) return make_code(scan + 0x76, 0);
  return make_code(scan, 0);
}

// A control byte is what Ctrl types with the key of byte + 0x40, except for
// the few keys that send one themselves.
Code control_byte_code(unsigned char byte) {
  switch (byte) {
    case '\r': return key::enter;
    case '\n': return 0x1C0A;  // Ctrl-Enter
    case '\b': return key::backspace;
    case '\t': return key::tab;
    default: return make_code(typing_key(static_cast<char>(byte | 0x40)).scan, byte);
  }
}

// What an ASCII byte other than ESC means on its own.
Code ascii_code(unsigned char byte) {
  if (byte == 0x7F) return key::backspace;
  if (byte < 0x20) return control_byte_code(byte);
  return make_code(typing_key(static_cast<char>(byte)).scan, byte);
}

// ESC before an ASCII byte: the terminal's way of sending Alt with that key.
Code alt_byte_code(unsigned char byte) { return alt_code(scan_of(ascii_code(byte))); }

// ---------------------------------------------------------------------------
// Keys with modifiers

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// Terminals send 1 + a bit set: shift 1, alt 2, ctrl 4. Higher bits (super,
// hyper, meta, the lock keys) have no PC equivalent and are ignored.
Modifiers modifiers_from(unsigned parameter) {
  const unsigned bits = parameter > 0 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// A key's code alone and with each modifier.
struct ModifiedCodes {
  Code plain;
  Code shift;
  Code ctrl;
  Code alt;
};

// With several modifiers held, Ctrl wins over Alt and Alt over Shift.
Code pick(const ModifiedCodes& codes, Modifiers modifiers) {
  if (modifiers.ctrl) return codes.ctrl;
  if (modifiers.alt) return codes.alt;
  if (modifiers.shift) return codes.shift;
  return codes.plain;
}

constexpr ModifiedCodes up{0x4800, 0x4800, 0x8D00, 0x9800};
constexpr ModifiedCodes down{0x5000, 0x5000, 0x9100, 0xA000};
constexpr ModifiedCodes right{0x4D00, 0x4D00, 0x7400, 0x9D00};
constexpr ModifiedCodes left{0x4B00, 0x4B00, 0x7300, 0x9B00};
constexpr ModifiedCodes home{0x4700, 0x4700, 0x7700, 0x9700};
constexpr ModifiedCodes end{0x4F00, 0x4F00, 0x7500, 0x9F00};
constexpr ModifiedCodes page_up{0x4900, 0x4900, 0x8400, 0x9900};
constexpr ModifiedCodes page_down{0x5100, 0x5100, 0x7600, 0xA100};
constexpr ModifiedCodes insert{0x5200, 0x5200, 0x9200, 0xA200};
constexpr ModifiedCodes del{0x5300, 0x5300, 0x9300, 0xA300};
constexpr ModifiedCodes back_tab{0x0F00, 0x0F00, 0x0F00, 0x0F00};

// F1..F12. F11 and F12 came later to the PC and got codes after the others.
ModifiedCodes function_key(unsigned number) {
  if (number <= 10) {
    const unsigned i = number - 1;
    return {make_code(0x3B + i, 0), make_code(0x54 + i, 0), make_code(0x5E + i, 0),
            make_code(0x68 + i, 0)};
  }
  const unsigned i = number - 11;
  return {make_code(0x85 + i, 0), make_code(0x87 + i, 0), make_code(0x89 + i, 0),
          make_code(0x8B + i, 0)};
}

// Keys sent as CSI or SS3 with a letter as the final byte.
std::optional<ModifiedCodes> letter_key(char final_byte) {
  switch (final_byte) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'Z': return back_tab;
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: return std::nullopt;
  }
}

// Keys sent as CSI <number> ~. The numbers skip 16 and 22.
std::optional<ModifiedCodes> tilde_key(unsigned number) {
  switch (number) {
    case 1: case 7: return home;
    case 4: case 8: return end;
    case 2: return insert;
    case 3: return del;
    case 5: return page_up;
    case 6: return page_down;
    case 11: case 12: case 13: case 14: case 15: return function_key(number - 10);
    case 17: case 18: case 19: case 20: case 21: return function_key(number - 11);
    case 23: case 24: return function_key(number - 12);
    default: return std::nullopt;
  }
}

// A key that types an ASCII character, reported by its character.
Code character_key(char c, Modifiers modifiers) {
  const TypingKey key = typing_key(c);
  if (modifiers.ctrl) return ctrl_code(key);
  if (modifiers.alt) return alt_code(key.scan);
  if (modifiers.shift) return make_code(key.scan, static_cast<unsigned char>(key.shifted));
  return make_code(key.scan, static_cast<unsigned char>(c));
}

// The keypad keys, which the kitty protocol reports by code points of their
// own, from 57399 (keypad 0) to 57427 (the middle key without Num Lock).
constexpr unsigned first_keypad_code = 57399;
constexpr unsigned last_keypad_code = 57427;

// With Num Lock the digit and operator keys type their characters; on the
// PC the digits keep the scan codes of the navigation keys they share a
// key with, and Enter and "/" have codes of their own.
Code keypad_key(unsigned code, Modifiers modifiers) {
  constexpr std::array<Code, 17> typing = {
      0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939,  // 0-9
      0x532E, 0xE02F, 0x372A, 0x4A2D, 0x4E2B, 0xE00D,                                  // . / * - + Enter
      0x0D3D,  // "=", which a PC keypad lacks: the main keyboard's
  };
  constexpr std::array<ModifiedCodes, 10> navigation = {left,    right, up,  down,   page_up,
                                                        page_down, home, end, insert, del};
  const unsigned index = code - first_keypad_code;
  if (index < typing.size()) {
    if (modifiers.ctrl || modifiers.alt) return key::unknown_sequence;
    return typing[index];
  }
  constexpr unsigned separator = 17;  // the "," some keypads have
  if (index == separator) return character_key(',', modifiers);
  if (index - separator - 1 < navigation.size()) return pick(navigation[index - separator - 1], modifiers);
  return 0x4C00;  // the middle key, 5 without Num Lock
}

// A key reported as CSI <code> ; <modifiers> u, by its Unicode code point.
Code kitty_key(unsigned code, Modifiers modifiers) {
  if (code >= first_keypad_code && code <= last_keypad_code) return keypad_key(code, modifiers);
  switch (code) {
    case 27: return key::esc;
    case 13: return pick({key::enter, key::enter, 0x1C0A, 0x1C00}, modifiers);
    case 9: return pick({key::tab, 0x0F00, 0x9400, 0xA500}, modifiers);
    case 127: return pick({key::backspace, key::backspace, 0x0E7F, 0x0E00}, modifiers);
    default: break;
  }
  if (code < 0x20 || code > 0x7E) return key::unknown_sequence;
  return character_key(static_cast<char>(code), modifiers);
}

// ---------------------------------------------------------------------------
// Sequence parameters

// Parameters above this are clamped; no key or flag set comes near it.
constexpr unsigned number_limit = 1'000'000;

// Reads a decimal parameter; nothing if it holds anything but digits.
std::optional<unsigned> read_number(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + static_cast<unsigned>(c - '0'), number_limit);
  }
  return value;
}

// Splits off the text before the next `separator`, or all of it.
std::string_view take_until(std::string_view& rest, char separator) {
  const auto at = rest.find(separator);
  const std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
  return part;
}

constexpr unsigned release_event = 3;

// The parameters keys use: fields split by ';', each of sub-parameters split
// by ':', of which only the first counts, except the event type after the
// modifiers. An empty parameter keeps its default.
struct Parameters {
  unsigned number = 0;     // key number or code point
  unsigned modifiers = 1;  // 1 + modifier bits
  unsigned event = 1;      // 1 press, 2 repeat, 3 release
};

// Nothing if the text holds anything but digits and separators (a private
// marker or an intermediate byte, say).
std::optional<Parameters> parse_parameters(std::string_view text) {
  Parameters result;
  for (unsigned field = 0; !text.empty(); ++field) {
    std::string_view field_text = take_until(text, ';');
    for (unsigned part = 0; !field_text.empty(); ++part) {
      const std::string_view piece = take_until(field_text, ':');
      if (piece.empty()) continue;
      const std::optional<unsigned> value = read_number(piece);
      if (!value) return std::nullopt;
      if (field == 0 && part == 0) result.number = *value;
      if (field == 1 && part == 0) result.modifiers = *value;
      if (field == 1 && part == 1) result.event = *value;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Complete sequences

Decoded key_item(Code code) { return {Decoded::Kind::key, code}; }

// CSI ? ... : the terminal answering a query.
Decoded reply_meaning(std::string_view body, char final_byte) {
  if (final_byte == 'c') return {Decoded::Kind::device_attributes, 0};
  if (final_byte == 'u' && !body.empty()) {
    if (const std::optional<unsigned> flags = read_number(body)) {
      return {Decoded::Kind::kitty_flags, static_cast<std::uint16_t>(std::min(*flags, 0xFFFFu))};
    }
  }
  return key_item(key::unknown_sequence);
}

// ESC [ [ A..E: F1..F5 on the Linux console.
Code linux_function_key(std::string_view body, char final_byte) {
  if (body.empty() && final_byte >= 'A' && final_byte <= 'E') {
    return function_key(static_cast<unsigned>(final_byte - 'A') + 1).plain;
  }
  return key::unknown_sequence;
}

// What "ESC [ body final" means; nothing for a key being released.
std::optional<Decoded> csi_meaning(std::string_view body, char final_byte) {
  if (body.starts_with('?')) return reply_meaning(body.substr(1), final_byte);
  if (body.starts_with('[')) return key_item(linux_function_key(body.substr(1), final_byte));
  const std::optional<Parameters> parameters = parse_parameters(body);
  if (!parameters) return key_item(key::unknown_sequence);
  if (parameters->event == release_event) return std::nullopt;
  const Modifiers modifiers = modifiers_from(parameters->modifiers);
  if (final_byte == 'u') return key_item(kitty_key(parameters->number, modifiers));
  const std::optional<ModifiedCodes> codes =
      final_byte == '~' ? tilde_key(parameters->number) : letter_key(final_byte);
  return key_item(codes ? pick(*codes, modifiers) : key::unknown_sequence);
}

// What "ESC O body final" means.
Decoded ss3_meaning(std::string_view body, char final_byte) {
  const std::optional<Parameters> parameters = parse_parameters(body);
  const std::optional<ModifiedCodes> codes = letter_key(final_byte);
  if (!parameters || !codes) return key_item(key::unknown_sequence);
  return key_item(pick(*codes, modifiers_from(parameters->modifiers)));
}

// ---------------------------------------------------------------------------
// Byte classes

bool is_final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// Parameter bytes 0x30-0x3F and intermediate bytes 0x20-0x2F.
bool is_inner_sequence_byte(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }

bool is_utf8_lead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }

bool is_utf8_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

}  // namespace

// ---------------------------------------------------------------------------

KeyDecoder::KeyDecoder(std::chrono::milliseconds esc_timeout) : esc_timeout_(esc_timeout) {}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now, std::vector<Decoded>& out) {
  expire(now, out);
  for (char byte : bytes) decode_byte(static_cast<unsigned char>(byte), now, out);
}

void KeyDecoder::expire(Clock::time_point now, std::vector<Decoded>& out) {
  const std::optional<Clock::time_point> due = deadline();
  if (due && now >= *due) resolve_held(out);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_byte_at_ + esc_timeout_;
}

void KeyDecoder::decode_byte(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  if (pending_.empty()) {
    start(byte, now, out);
  } else if (static_cast<unsigned char>(pending_[0]) != esc_byte) {
    continue_character(byte, now, out);
  } else if (pending_.size() == 1) {
    continue_escape(byte, now, out);
  } else {
    continue_sequence(byte, now, out);
  }
}

void KeyDecoder::start(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  if (byte == esc_byte || is_utf8_lead(byte)) {
    hold(byte, now);
  } else if (byte < 0x80) {
    emit(out, ascii_code(byte));
  } else {
    emit(out, key::foreign_character);  // a byte no character starts with
  }
}

void KeyDecoder::continue_escape(unsigned char byte, Clock::time_point now,
                                 std::vector<Decoded>& out) {
  if (byte == '[' || byte == 'O') {
    hold(byte, now);
    return;
  }
  clear();
  if (byte != esc_byte && byte < 0x80) {
    emit(out, alt_byte_code(byte));
    return;
  }
  // The ESC was the Esc key; the byte after it begins something new.
  emit(out, key::esc);
  start(byte, now, out);
}

void KeyDecoder::continue_sequence(unsigned char byte, Clock::time_point now,
                                   std::vector<Decoded>& out) {
  // The Linux console sends F1..F5 as ESC [ [ A..E: here '[' is no final byte.
  const bool opens_linux_function_key = pending_ == "\x1b[" && byte == '[';
  if (is_final_byte(byte) && !opens_linux_function_key) {
    finish_sequence(byte, out);
  } else if (is_inner_sequence_byte(byte) || opens_linux_function_key) {
    hold(byte, now);
  } else {
    // No sequence contains this byte: the sequence was cut short, and the
    // byte is decoded on its own so that no key is lost.
    resolve_held(out);
    start(byte, now, out);
  }
}

void KeyDecoder::continue_character(unsigned char byte, Clock::time_point now,
                                    std::vector<Decoded>& out) {
  if (!is_utf8_continuation(byte)) {
    resolve_held(out);
    start(byte, now, out);
    return;
  }
  hold(byte, now);
  if (pending_.size() == utf8_length(static_cast<unsigned char>(pending_[0]))) {
    clear();
    emit(out, key::foreign_character);
  }
}

void KeyDecoder::hold(unsigned char byte, Clock::time_point now) {
  if (pending_.size() < max_sequence_length) {
    pending_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
  last_byte_at_ = now;
}

void KeyDecoder::finish_sequence(unsigned char final_byte, std::vector<Decoded>& out) {
  std::optional<Decoded> meaning = key_item(key::unknown_sequence);
  if (!overlong_) {
    const std::string_view body = std::string_view(pending_).substr(2);
    const char final_char = static_cast<char>(final_byte);
    meaning = pending_[1] == '[' ? csi_meaning(body, final_char) : ss3_meaning(body, final_char);
  }
  clear();
  if (meaning) out.push_back(*meaning);
}

// What the held bytes mean when nothing more comes to complete them, whether
// time ran out or a byte arrived that cannot continue them.
void KeyDecoder::resolve_held(std::vector<Decoded>& out) {
  Code code = key::unknown_sequence;
  if (static_cast<unsigned char>(pending_[0]) != esc_byte) {
    code = key::foreign_character;
  } else if (pending_.size() == 1) {
    code = key::esc;
  } else if (pending_.size() == 2) {
    code = alt_byte_code(static_cast<unsigned char>(pending_[1]));  // Alt-[ or Alt-O
  }
  clear();
  emit(out, code);
}

void KeyDecoder::clear() {
  pending_.clear();
  overlong_ = false;
}

}  // namespace console
