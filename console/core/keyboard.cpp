#include "console/core/keyboard.hpp"

#include <array>
#include <string_view>

namespace console::keyboard {
namespace {

using key::Code;

constexpr Code make_code(unsigned scan_code, unsigned character) {
  return static_cast<Code>((scan_code << 8) | character);
}

// ---------------------------------------------------------------------------
// The keys that type characters

// The character keys of a US keyboard, row by row: the scan code of the
// row's first key, and what each key types without and with Shift.
struct KeyRow {
  std::uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr std::array<KeyRow, 6> us_layout{{
    {scan::digit_1, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {scan::space, " ", " "},
    {scan::iso_extra, "\\", "|"},
}};

struct CharacterKey {
  char plain = 0;
  char shifted = 0;
};

std::optional<CharacterKey> character_key_at(std::uint8_t scan_code) {
  for (const KeyRow& row : us_layout) {
    const unsigned at = static_cast<unsigned>(scan_code - row.first_scan);
    if (scan_code >= row.first_scan && at < row.plain.size()) return CharacterKey{row.plain[at], row.shifted[at]};
  }
  return std::nullopt;
}

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

// Ctrl types a control character only with the keys of @ A-Z [ \ ] ^ _
// (so the 2, 6 and - keys too); a PC has no code for Ctrl with the others.
Code ctrl_code(std::uint8_t scan_code, CharacterKey key) {
  for (char c : {key.plain, key.shifted}) {
    if (c >= '@' && c <= '_') return make_code(scan_code, static_cast<unsigned>(c & 0x1F));
  }
  return key::unknown_sequence;
}

// The BIOS gives Alt with the top row (1..0, -, =) codes 0x78..0x83 instead
// of their scan codes.
Code alt_code(std::uint8_t scan_code) {
  constexpr unsigned top_row_alt_offset = 0x76;
  if (scan_code >= scan::digit_1 && scan_code <= scan::equals) return make_code(scan_code + top_row_alt_offset, 0);
  return make_code(scan_code, 0);
}

Code typing_key_code(std::uint8_t scan_code, CharacterKey key, Modifiers modifiers, Locks locks) {
  if (modifiers.ctrl) return ctrl_code(scan_code, key);
  if (modifiers.alt) return alt_code(scan_code);
  // Caps Lock turns letters only; Shift then turns them back.
  const bool upper = is_letter(key.plain) ? modifiers.shift != locks.caps : modifiers.shift;
  return make_code(scan_code, static_cast<unsigned char>(upper ? key.shifted : key.plain));
}

// ---------------------------------------------------------------------------
// Keys whose codes the BIOS tables list for each modifier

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

constexpr ModifiedCodes esc_codes{key::esc, key::esc, key::esc, key::esc};
constexpr ModifiedCodes enter_codes{key::enter, key::enter, key::ctrl_enter, 0x1C00};
constexpr ModifiedCodes tab_codes{key::tab, 0x0F00, 0x9400, 0xA500};
constexpr ModifiedCodes backspace_codes{key::backspace, key::backspace, 0x0E7F, 0x0E00};

// The navigation keys, by the scan code they share with the keypad.
std::optional<ModifiedCodes> navigation_codes(std::uint8_t scan_code) {
  switch (scan_code) {
    case scan::keypad_8: return ModifiedCodes{key::up, key::up, 0x8D00, 0x9800};
    case scan::keypad_2: return ModifiedCodes{key::down, key::down, 0x9100, 0xA000};
    case scan::keypad_6: return ModifiedCodes{key::right, key::right, 0x7400, 0x9D00};
    case scan::keypad_4: return ModifiedCodes{key::left, key::left, 0x7300, 0x9B00};
    case scan::keypad_7: return ModifiedCodes{key::home, key::home, 0x7700, 0x9700};
    case scan::keypad_1: return ModifiedCodes{key::end, key::end, 0x7500, 0x9F00};
    case scan::keypad_9: return ModifiedCodes{key::page_up, key::page_up, 0x8400, 0x9900};
    case scan::keypad_3: return ModifiedCodes{key::page_down, key::page_down, 0x7600, 0xA100};
    case scan::keypad_0: return ModifiedCodes{key::insert, key::insert, 0x9200, 0xA200};
    case scan::keypad_point: return ModifiedCodes{key::del, key::del, 0x9300, 0xA300};
    case scan::keypad_5:
      return ModifiedCodes{key::keypad_centre, key::keypad_centre, key::keypad_centre, key::keypad_centre};
    default: return std::nullopt;
  }
}

// F1..F12. F11 and F12 came later to the PC and got codes after the others.
std::optional<ModifiedCodes> function_key_codes(std::uint8_t scan_code) {
  constexpr unsigned shift_f1 = 0x54, ctrl_f1 = 0x5E, alt_f1 = 0x68;
  constexpr unsigned f11 = 0x85, shift_f11 = 0x87, ctrl_f11 = 0x89, alt_f11 = 0x8B;
  if (scan_code >= scan::f1 && scan_code <= scan::f10) {
    const unsigned i = scan_code - scan::f1;
    return ModifiedCodes{make_code(scan::f1 + i, 0), make_code(shift_f1 + i, 0), make_code(ctrl_f1 + i, 0),
                         make_code(alt_f1 + i, 0)};
  }
  if (scan_code == scan::f11 || scan_code == scan::f12) {
    const unsigned i = scan_code - scan::f11;
    return ModifiedCodes{make_code(f11 + i, 0), make_code(shift_f11 + i, 0), make_code(ctrl_f11 + i, 0),
                         make_code(alt_f11 + i, 0)};
  }
  return std::nullopt;
}

// What the keypad's keys type (Num Lock on for the digits and the point).
std::optional<Code> keypad_typing_code(PhysicalKey key) {
  // In scan code order from keypad 7 to the point: 7 8 9 - 4 5 6 + 1 2 3 0 .
  constexpr std::array<Code, 13> from_keypad_7 = {
      0x4737, 0x4838, 0x4939, key::keypad_minus, 0x4B34,           0x4C35, 0x4D36, key::keypad_plus,
      0x4F31, 0x5032, 0x5133, key::keypad_0,     key::keypad_point};
  if (key == keypad_enter) return key::keypad_enter;
  if (key == keypad_divide) return key::keypad_divide;
  if (key.extended) return std::nullopt;
  if (key.scan == scan::keypad_times) return key::keypad_times;
  const unsigned index = static_cast<unsigned>(key.scan - scan::keypad_7);
  if (key.scan >= scan::keypad_7 && index < from_keypad_7.size()) return from_keypad_7[index];
  return std::nullopt;
}

bool is_keypad_operator(PhysicalKey key) {
  if (key.extended) return key.scan == scan::enter || key.scan == scan::slash;
  return key.scan == scan::keypad_times || key.scan == scan::keypad_minus || key.scan == scan::keypad_plus;
}

bool is_keypad_digit_key(PhysicalKey key) {
  return !key.extended && key.scan >= scan::keypad_7 && key.scan <= scan::keypad_point && !is_keypad_operator(key);
}

bool gives_no_code(PhysicalKey key) {
  switch (key.scan) {
    case scan::left_ctrl:
    case scan::left_alt: return true;  // both Ctrl and both Alt keys
    case scan::left_shift:
    case scan::right_shift:
    case scan::caps_lock:
    case scan::num_lock:
    case scan::scroll_lock: return !key.extended;
    default: return false;
  }
}

}  // namespace

std::optional<key::Code> code_of(PhysicalKey key, Modifiers modifiers, Locks locks) {
  if (gives_no_code(key)) return std::nullopt;
  // The PC gives no code for the keypad's typing keys with Ctrl or Alt.
  if (is_keypad_operator(key) || (is_keypad_digit_key(key) && locks.num != modifiers.shift)) {
    if (modifiers.ctrl || modifiers.alt) return key::unknown_sequence;
    return keypad_typing_code(key);
  }
  if (is_keypad_digit_key(key) || key.extended) {
    // Shift with Num Lock on makes the keypad's digits navigation keys
    // again; their codes are then the plain ones.
    const std::optional<ModifiedCodes> codes = navigation_codes(key.scan);
    if (!codes) return std::nullopt;
    Modifiers navigation = modifiers;
    if (!key.extended && locks.num) navigation.shift = false;
    return pick(*codes, navigation);
  }
  switch (key.scan) {
    case scan::esc: return pick(esc_codes, modifiers);
    case scan::enter: return pick(enter_codes, modifiers);
    case scan::tab: return pick(tab_codes, modifiers);
    case scan::backspace: return pick(backspace_codes, modifiers);
    default: break;
  }
  if (const std::optional<ModifiedCodes> codes = function_key_codes(key.scan)) return pick(*codes, modifiers);
  if (const std::optional<CharacterKey> typing = character_key_at(key.scan))
    return typing_key_code(key.scan, *typing, modifiers, locks);
  return std::nullopt;
}

std::optional<TypingKey> key_typing(char c) {
  for (const KeyRow& row : us_layout) {
    if (row.first_scan == scan::iso_extra) continue;  // the main keyboard's backslash key comes first
    std::size_t at = row.plain.find(c);
    bool shifted = false;
    if (at == std::string_view::npos) {
      at = row.shifted.find(c);
      shifted = true;
    }
    if (at != std::string_view::npos) {
      return TypingKey{{static_cast<std::uint8_t>(row.first_scan + at), false}, shifted && c != ' '};
    }
  }
  return std::nullopt;
}

key::Code code_of_character(char c, Modifiers modifiers) {
  const std::optional<TypingKey> typing = key_typing(c);
  if (!typing) return key::unknown_sequence;
  modifiers.shift = typing->shifted;
  return code_of(typing->key, modifiers).value_or(key::unknown_sequence);
}

key::Code code_of_control_character(char c) {
  constexpr char control_to_key = 0x40;
  const std::optional<TypingKey> typing = key_typing(static_cast<char>(c | control_to_key));
  if (!typing) return key::unknown_sequence;
  return code_of(typing->key, Modifiers{.ctrl = true}).value_or(key::unknown_sequence);
}

bool types_character(PhysicalKey key) { return !key.extended && character_key_at(key.scan).has_value(); }

std::optional<key::Code> code_of_typed(char32_t c, Modifiers modifiers) {
  constexpr char32_t first_printable = 0x20, last_printable = 0x7E, first_beyond_ascii = 0x80;
  if (c >= first_printable && c <= last_printable) return code_of_character(static_cast<char>(c), modifiers);
  if (c >= first_beyond_ascii && !modifiers.ctrl && !modifiers.alt) return key::foreign_character;
  return std::nullopt;
}

PhysicalKey physical_key_of(KeypadKey key) {
  constexpr std::array<PhysicalKey, 16> keys = {{
      {scan::keypad_0},
      {scan::keypad_1},
      {scan::keypad_2},
      {scan::keypad_3},
      {scan::keypad_4},
      {scan::keypad_5},
      {scan::keypad_6},
      {scan::keypad_7},
      {scan::keypad_8},
      {scan::keypad_9},
      {scan::keypad_point},
      keypad_divide,
      {scan::keypad_times},
      {scan::keypad_minus},
      {scan::keypad_plus},
      keypad_enter,
  }};
  return keys[static_cast<std::size_t>(key)];
}

}  // namespace console::keyboard
