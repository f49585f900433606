#include "console/terminal/keys.hpp"

#include <algorithm>
#include <array>

#include "console/core/keyboard.hpp"
#include "console/core/start_colour.hpp"

namespace console::terminal {
namespace {

using key::Code;

constexpr unsigned char esc_byte = 0x1B;
constexpr unsigned char bel_byte = 0x07;
constexpr unsigned char del_byte = 0x7F;  // what most terminals send for Backspace

// The C1 controls a terminal may send in their 8-bit form: single bytes
// for ESC and the byte 0x40 below them.
namespace c1 {
constexpr unsigned char ss3 = 0x8F;  // ESC O
constexpr unsigned char dcs = 0x90;  // ESC P
constexpr unsigned char sos = 0x98;  // ESC X
constexpr unsigned char csi = 0x9B;  // ESC [
constexpr unsigned char st = 0x9C;   // ESC backslash
constexpr unsigned char osc = 0x9D;  // ESC ]
constexpr unsigned char pm = 0x9E;   // ESC ^
constexpr unsigned char apc = 0x9F;  // ESC _
}  // namespace c1

// Longer than anything a terminal sends for a key or a reply; the bytes of a
// longer sequence are skipped up to its end.
constexpr std::size_t max_sequence_length = 32;

void emit(std::vector<Decoded>& out, Code code) { out.push_back({Decoded::Kind::key, code}); }

using keyboard::Modifiers;
using keyboard::PhysicalKey;

Code code_or_unknown(std::optional<Code> code) { return code.value_or(key::unknown_sequence); }

// ---------------------------------------------------------------------------
// Single bytes

// A control byte is what Ctrl types with the key of byte + 0x40, except for
// the few keys that send one themselves.
Code control_byte_code(unsigned char byte) {
  switch (byte) {
    case '\r': return key::enter;
    case '\n': return key::ctrl_enter;
    case '\b': return key::backspace;
    case '\t': return key::tab;
    default: break;
  }
  return keyboard::code_of_control_character(static_cast<char>(byte));
}

// What an ASCII byte other than ESC means on its own.
Code ascii_code(unsigned char byte) {
  if (byte == del_byte) return key::backspace;
  if (byte < 0x20) return control_byte_code(byte);
  return keyboard::code_of_character(static_cast<char>(byte));
}

// ESC before an ASCII byte: the terminal's way of sending Alt with that key.
Code alt_byte_code(unsigned char byte) {
  const PhysicalKey key{static_cast<std::uint8_t>(key::scan_of(ascii_code(byte)))};
  return code_or_unknown(keyboard::code_of(key, Modifiers{.alt = true}));
}

// ---------------------------------------------------------------------------
// Keys with modifiers

// Terminals send 1 + a bit set: shift 1, alt 2, ctrl 4. Higher bits (super,
// hyper, meta, the lock keys) have no PC equivalent and are ignored.
Modifiers modifiers_from(unsigned parameter) {
  const unsigned bits = parameter > 0 ? parameter - 1 : 0;
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0};
}

// A key that a sequence names, and whether the sequence implies Shift.
struct NamedKey {
  PhysicalKey key;
  bool shifted = false;
};

constexpr PhysicalKey function_key(unsigned number) {
  if (number <= 10) return {static_cast<std::uint8_t>(keyboard::scan::f1 + number - 1)};
  return {static_cast<std::uint8_t>(keyboard::scan::f11 + number - 11)};
}

// Keys sent as CSI or SS3 with a letter as the final byte.
std::optional<NamedKey> letter_key(char final_byte) {
  switch (final_byte) {
    case 'A': return NamedKey{keyboard::grey_up};
    case 'B': return NamedKey{keyboard::grey_down};
    case 'C': return NamedKey{keyboard::grey_right};
    case 'D': return NamedKey{keyboard::grey_left};
    case 'H': return NamedKey{keyboard::grey_home};
    case 'F': return NamedKey{keyboard::grey_end};
    case 'E': return NamedKey{{keyboard::scan::keypad_5}};   // the keypad's middle key without Num Lock
    case 'Z': return NamedKey{{keyboard::scan::tab}, true};  // Shift-Tab
    case 'P': return NamedKey{function_key(1)};
    case 'Q': return NamedKey{function_key(2)};
    case 'R': return NamedKey{function_key(3)};
    case 'S': return NamedKey{function_key(4)};
    default: return std::nullopt;
  }
}

// Keys sent as CSI <number> ~. The numbers skip 16 and 22.
std::optional<PhysicalKey> tilde_key(unsigned number) {
  switch (number) {
    case 1:
    case 7: return keyboard::grey_home;
    case 4:
    case 8: return keyboard::grey_end;
    case 2: return keyboard::grey_insert;
    case 3: return keyboard::grey_delete;
    case 5: return keyboard::grey_page_up;
    case 6: return keyboard::grey_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(number - 11);
    case 23:
    case 24: return function_key(number - 12);
    default: return std::nullopt;
  }
}

Code named_key_code(NamedKey named, Modifiers modifiers) {
  modifiers.shift = modifiers.shift || named.shifted;
  return code_or_unknown(keyboard::code_of(named.key, modifiers));
}

// A key that types an ASCII character, reported by its character.
Code character_key(char c, Modifiers modifiers) {
  const std::optional<keyboard::TypingKey> typing = keyboard::key_typing(c);
  if (!typing) return key::unknown_sequence;
  return named_key_code({typing->key, typing->shifted}, modifiers);
}

// The keypad as the terminal reports it: by what the key means, Num Lock
// and Shift already applied. Digits and the point come with Num Lock on,
// the navigation keys with it off.
Code keypad_code(keyboard::KeypadKey keypad_key, Modifiers modifiers) {
  modifiers.shift = false;
  return code_or_unknown(keyboard::code_of(keyboard::physical_key_of(keypad_key), modifiers, {.num = true}));
}

Code keypad_navigation_code(std::uint8_t scan_code, Modifiers modifiers) {
  return code_or_unknown(keyboard::code_of(PhysicalKey{scan_code}, modifiers, {.num = false}));
}

// "=" on the keypads that have one; a PC keypad lacks it, so it is the
// main keyboard's.
Code keypad_equals_code(Modifiers modifiers) {
  if (modifiers.ctrl || modifiers.alt) return key::unknown_sequence;
  return keyboard::code_of_character('=');
}

// The keypad keys, which the kitty protocol reports by code points of their
// own, from 57399 (keypad 0) to 57427 (the middle key without Num Lock).
constexpr unsigned first_keypad_code = 57399;
constexpr unsigned last_keypad_code = 57427;

Code kitty_keypad_key(unsigned code, Modifiers modifiers) {
  using keyboard::KeypadKey;
  namespace scan = keyboard::scan;
  // In the order of the protocol's code points: 0-9 . / * - + Enter = ,
  // then Left Right Up Down Page-Up Page-Down Home End Insert Delete Begin.
  constexpr unsigned typing_keys = 16;
  constexpr unsigned equals = 16, separator = 17;
  constexpr std::array<std::uint8_t, 11> navigation = {
      scan::keypad_4, scan::keypad_6, scan::keypad_8, scan::keypad_2,     scan::keypad_9, scan::keypad_3,
      scan::keypad_7, scan::keypad_1, scan::keypad_0, scan::keypad_point, scan::keypad_5};
  const unsigned index = code - first_keypad_code;
  if (index < typing_keys) return keypad_code(static_cast<KeypadKey>(index), modifiers);
  if (index == equals) return keypad_equals_code(modifiers);
  if (index == separator) return character_key(',', modifiers);
  return keypad_navigation_code(navigation[index - separator - 1], modifiers);
}

// A key reported as CSI <code> ; <modifiers> u, by its Unicode code point.
Code kitty_key(unsigned code, Modifiers modifiers) {
  namespace scan = keyboard::scan;
  if (code >= first_keypad_code && code <= last_keypad_code) return kitty_keypad_key(code, modifiers);
  switch (code) {
    case 27: return named_key_code({PhysicalKey{scan::esc}}, modifiers);
    case 13: return named_key_code({PhysicalKey{scan::enter}}, modifiers);
    case 9: return named_key_code({PhysicalKey{scan::tab}}, modifiers);
    case 127: return named_key_code({PhysicalKey{scan::backspace}}, modifiers);
    default: break;
  }
  if (code < 0x20 || code > 0x7E) return key::unknown_sequence;
  return character_key(static_cast<char>(code), modifiers);
}

// The keypad in application mode, sent as SS3 with a letter: ESC O p..y are
// the digits, j..o the operators * + , - . /, M is Enter and X is "=".
std::optional<Code> application_keypad_key(char final_byte, Modifiers modifiers) {
  using keyboard::KeypadKey;
  if (final_byte >= 'p' && final_byte <= 'y') return keypad_code(static_cast<KeypadKey>(final_byte - 'p'), modifiers);
  switch (final_byte) {
    case 'j': return keypad_code(KeypadKey::times, modifiers);
    case 'k': return keypad_code(KeypadKey::plus, modifiers);
    case 'l': return character_key(',', modifiers);
    case 'm': return keypad_code(KeypadKey::minus, modifiers);
    case 'n': return keypad_code(KeypadKey::point, modifiers);
    case 'o': return keypad_code(KeypadKey::divide, modifiers);
    case 'M': return keypad_code(KeypadKey::enter, modifiers);
    case 'X': return keypad_equals_code(modifiers);
    default: return std::nullopt;
  }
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

// Private markers that open a terminal's answers: ESC [ ? and ESC [ >.
bool is_answer_marker(char marker) { return marker == '?' || marker == '>'; }

// CSI ? ... or CSI > ...: the terminal answering a query. `body` is what
// follows the marker.
Decoded answer_meaning(char marker, std::string_view body, char final_byte) {
  const Decoded other_answer{Decoded::Kind::answer, 0};
  if (marker == '>') return final_byte == 'c' ? other_answer : key_item(key::unknown_sequence);  // DA2
  if (final_byte == 'c') return {Decoded::Kind::device_attributes, 0};
  if (final_byte == 'u' && !body.empty()) {
    if (const std::optional<unsigned> flags = read_number(body)) {
      return {Decoded::Kind::kitty_flags, static_cast<std::uint16_t>(std::min(*flags, 0xFFFFu))};
    }
  }
  // DECXCPR's cursor position, a status report, DECRPM's mode report.
  if (final_byte == 'R' || final_byte == 'n' || (final_byte == 'y' && body.ends_with('$'))) return other_answer;
  return key_item(key::unknown_sequence);
}

// What an answer longer than the decoder keeps means, known by its marker
// and final byte alone.
Decoded overlong_answer_meaning(char marker, char final_byte) {
  if (marker == '?' && final_byte == 'c') return {Decoded::Kind::device_attributes, 0};
  return {Decoded::Kind::answer, 0};
}

// ESC [ [ A..E: F1..F5 on the Linux console.
Code linux_function_key(std::string_view body, char final_byte) {
  if (body.empty() && final_byte >= 'A' && final_byte <= 'E') {
    return named_key_code({function_key(static_cast<unsigned>(final_byte - 'A') + 1)}, {});
  }
  return key::unknown_sequence;
}

// What "ESC [ body final" means; nothing for a key being released.
std::optional<Decoded> csi_meaning(std::string_view body, char final_byte) {
  if (!body.empty() && is_answer_marker(body[0])) return answer_meaning(body[0], body.substr(1), final_byte);
  if (body.starts_with('[')) return key_item(linux_function_key(body.substr(1), final_byte));
  const std::optional<Parameters> parameters = parse_parameters(body);
  if (!parameters) return key_item(key::unknown_sequence);
  if (parameters->event == release_event) return std::nullopt;
  // A cursor position report: keys that end in R have 1 for their row.
  if (final_byte == 'R' && parameters->number > 1) return Decoded{Decoded::Kind::answer, 0};
  const Modifiers modifiers = modifiers_from(parameters->modifiers);
  if (final_byte == 'u') return key_item(kitty_key(parameters->number, modifiers));
  std::optional<NamedKey> named = letter_key(final_byte);
  if (final_byte == '~') {
    named.reset();
    if (const std::optional<PhysicalKey> tilde = tilde_key(parameters->number)) named = NamedKey{*tilde};
  }
  return key_item(named ? named_key_code(*named, modifiers) : key::unknown_sequence);
}

// What "ESC O body final" means.
Decoded ss3_meaning(std::string_view body, char final_byte) {
  const std::optional<Parameters> parameters = parse_parameters(body);
  if (!parameters) return key_item(key::unknown_sequence);
  // SS3 carries the modifiers as its only parameter (ESC O 5 p), or after
  // a 1 as CSI does.
  const bool modifiers_alone = body.find(';') == std::string_view::npos && parameters->number != 0;
  const Modifiers modifiers = modifiers_from(modifiers_alone ? parameters->number : parameters->modifiers);
  if (const std::optional<Code> keypad = application_keypad_key(final_byte, modifiers)) return key_item(*keypad);
  const std::optional<NamedKey> named = letter_key(final_byte);
  return key_item(named ? named_key_code(*named, modifiers) : key::unknown_sequence);
}

// ---------------------------------------------------------------------------
// Byte classes

bool is_final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// Parameter bytes 0x30-0x3F and intermediate bytes 0x20-0x2F.
bool is_inner_sequence_byte(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }

bool is_utf8_lead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }

// The final bytes of ESC P, ESC ], ESC X, ESC ^ and ESC _: DCS, OSC, SOS, PM
// and APC, each opening a string that ST or BEL ends.
bool opens_string(unsigned char byte) {
  return byte == 'P' || byte == ']' || byte == 'X' || byte == '^' || byte == '_';
}

bool opens_string_in_8_bits(unsigned char byte) {
  return byte == c1::dcs || byte == c1::osc || byte == c1::sos || byte == c1::pm || byte == c1::apc;
}

// What no string holds, and terminals end one at: the C0 controls but BEL
// and ESC (CAN and SUB among them), DEL, and the C1 controls but ST.
bool breaks_string(unsigned char byte) {
  if (byte == bel_byte || byte == esc_byte) return false;
  return byte < 0x20 || byte == del_byte || (byte >= 0x80 && byte <= 0x9F && byte != c1::st);
}

bool is_utf8_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// One channel of an X colour, 1 to 4 hex digits scaled to 0-255.
std::optional<std::uint8_t> colour_channel(std::string_view hex) {
  if (hex.empty() || hex.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : hex) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  const unsigned largest = (1u << (4 * hex.size())) - 1;
  return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

// The terminal's default foreground from its answer to OSC 10 ; ?, which
// is "10;rgb:RRRR/GGGG/BBBB" (1 to 4 digits a channel).
std::optional<Rgb> foreground_answer(std::string_view body) {
  constexpr std::string_view prefix = "10;rgb:";
  if (!body.starts_with(prefix)) return std::nullopt;
  body.remove_prefix(prefix.size());
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t k = 0; k < channels.size(); ++k) {
    const std::size_t end = k + 1 < channels.size() ? body.find('/') : body.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint8_t> channel = colour_channel(body.substr(0, end));
    if (!channel) return std::nullopt;
    channels[k] = *channel;
    body.remove_prefix(std::min(end + 1, body.size()));
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

}  // namespace

// ---------------------------------------------------------------------------

KeyDecoder::KeyDecoder(std::chrono::milliseconds esc_timeout) : esc_timeout_(esc_timeout) {
  // Held bytes never need more: decoding allocates nothing after this.
  pending_.reserve(max_sequence_length);
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now, std::vector<Decoded>& out) {
  expire(now, out);
  for (char byte : bytes) decode_byte(static_cast<unsigned char>(byte), now, out);
}

void KeyDecoder::expire(Clock::time_point now, std::vector<Decoded>& out) {
  const std::optional<Clock::time_point> due = deadline();
  if (due && now >= *due) resolve_held(out);
  if (answer_due_ && now >= *answer_due_) answer_due_.reset();
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty() && string_ == String::none) return std::nullopt;
  if (string_ != String::none) return last_byte_at_ + string_timeout;
  const Clock::time_point timeout = last_byte_at_ + esc_timeout_;
  if (answer_due_ && may_start_answer()) return std::max(timeout, *answer_due_);
  return timeout;
}

// ESC [ ? or ESC [ > and more: no key starts so.
bool KeyDecoder::holding_answer() const {
  return pending_.size() >= 3 && pending_[1] == '[' && is_answer_marker(pending_[2]);
}

// ESC [ M and the report's bytes so far.
bool KeyDecoder::holding_x10_mouse() const { return pending_.size() >= 3 && pending_.compare(0, 3, "\x1b[M") == 0; }

bool KeyDecoder::may_start_answer() const {
  return pending_ == "\x1b" || pending_ == "\x1b[" || pending_ == "\x1b]" || holding_answer() || osc_;
}

void KeyDecoder::decode_byte(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  if (string_ != String::none) {
    continue_string(byte, now, out);
  } else if (pending_.empty()) {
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
    start_in_8_bits(byte, now, out);
  }
}

// A byte from 0x80 that starts no UTF-8 character: no text, so the C1
// controls that open sequences mean what their ESC forms do.
void KeyDecoder::start_in_8_bits(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  if (byte == c1::csi || byte == c1::ss3) {
    hold(esc_byte, now);
    hold(byte == c1::csi ? '[' : 'O', now);
    eight_bit_ = true;
  } else if (opens_string_in_8_bits(byte)) {
    string_ = String::text;
    osc_ = byte == c1::osc;
    last_byte_at_ = now;
  } else if (byte != c1::st) {  // a lone ST ends a string already dropped
    emit(out, key::foreign_character);
  }
}

void KeyDecoder::continue_escape(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  if (byte == '[' || byte == 'O' || opens_string(byte)) {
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

void KeyDecoder::continue_sequence(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  if (opens_string(static_cast<unsigned char>(pending_[1]))) {
    open_string(byte, now, out);
    return;
  }
  if (holding_x10_mouse() || (pending_ == "\x1b[" && byte == 'M')) {
    continue_x10_mouse(byte, now, out);
    return;
  }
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

// ESC [ M takes the three bytes after it, whatever they are: the button
// and the column and row, each plus 32.
void KeyDecoder::continue_x10_mouse(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  constexpr std::size_t report_length = 6;
  hold(byte, now);
  if (pending_.size() < report_length) return;
  clear();
  emit(out, key::unknown_sequence);
}

void KeyDecoder::continue_character(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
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

// ESC P and the others held, and the byte after them: the string begins,
// unless that byte cannot be in one, when ESC and the letter were Alt and
// a key typed together.
void KeyDecoder::open_string(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  if (breaks_string(byte)) {
    resolve_held(out);
    start(byte, now, out);
    return;
  }
  osc_ = pending_[1] == ']';
  clear();
  string_ = String::text;
  continue_string(byte, now, out);
}

// Inside a string every byte is dropped as it comes, so one of any length
// costs nothing. ESC is the start of ST, or else ends the string and begins
// a sequence; a byte no string holds ends it and is decoded on its own.
void KeyDecoder::continue_string(unsigned char byte, Clock::time_point now, std::vector<Decoded>& out) {
  last_byte_at_ = now;
  if (string_ == String::escape) {
    if (byte == '\\') return finish_string(out);
    end_string();
    hold(esc_byte, now);
    continue_escape(byte, now, out);
    return;
  }
  if (string_character_left_ > 0 && is_utf8_continuation(byte)) {
    --string_character_left_;  // inside a character, 0x9C is no ST
    return;
  }
  string_character_left_ = 0;
  if (byte == esc_byte) {
    string_ = String::escape;
  } else if (byte == bel_byte || byte == c1::st) {
    finish_string(out);
  } else if (breaks_string(byte)) {
    end_string();
    start(byte, now, out);
  } else if (is_utf8_lead(byte)) {
    string_character_left_ = static_cast<std::uint8_t>(utf8_length(byte) - 1);
  } else if (osc_ && osc_length_ < osc_kept) {
    osc_head_[osc_length_++] = static_cast<char>(byte);
  }
}

void KeyDecoder::end_string() {
  string_ = String::none;
  string_character_left_ = 0;
  osc_ = false;
  osc_length_ = 0;
}

// A string ended by its terminator: the foreground answer is told.
void KeyDecoder::finish_string(std::vector<Decoded>& out) {
  if (osc_ && osc_length_ < osc_kept) {
    if (const std::optional<Rgb> told = foreground_answer(std::string_view(osc_head_.data(), osc_length_)))
      out.push_back({Decoded::Kind::foreground, start_foreground(told)});
  }
  end_string();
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
  const char final_char = static_cast<char>(final_byte);
  std::optional<Decoded> meaning = key_item(key::unknown_sequence);
  if (!overlong_) {
    const std::string_view body = std::string_view(pending_).substr(2);
    meaning = pending_[1] == '[' ? csi_meaning(body, final_char) : ss3_meaning(body, final_char);
  } else if (holding_answer()) {
    meaning = overlong_answer_meaning(pending_[2], final_char);
  }
  clear();
  if (!meaning) return;
  if (meaning->kind == Decoded::Kind::device_attributes) answer_due_.reset();
  out.push_back(*meaning);
}

// What the held bytes mean when nothing more comes to complete them, whether
// time ran out or a byte arrived that cannot continue them.
void KeyDecoder::resolve_held(std::vector<Decoded>& out) {
  if (string_ != String::none) {
    end_string();  // a string cut short, which is no key
    return;
  }
  if (holding_answer()) {
    clear();  // the rest of an answer, which is no key
    return;
  }
  Code code = key::unknown_sequence;
  if (static_cast<unsigned char>(pending_[0]) != esc_byte) {
    code = key::foreign_character;
  } else if (pending_.size() == 1) {
    code = key::esc;
  } else if (pending_.size() == 2 && !eight_bit_) {
    code = alt_byte_code(static_cast<unsigned char>(pending_[1]));  // Alt-[, Alt-O, Alt-P...
  }
  clear();
  emit(out, code);
}

void KeyDecoder::clear() {
  pending_.clear();
  overlong_ = false;
  eight_bit_ = false;
}

}  // namespace console::terminal
