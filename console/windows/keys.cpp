#include "console/windows/keys.hpp"

#include "console/core/keyboard.hpp"

namespace console::windows {

namespace {

constexpr char16_t last_printable_ascii = 0x7E;
constexpr char16_t first_printable = 0x20;
constexpr char16_t delete_character = 0x7F;

bool has(const KeyEvent& event, std::uint32_t bits) { return (event.control_state & bits) != 0; }

bool is_printable(char16_t c) { return c >= first_printable && c != delete_character; }

bool is_control_character(char16_t c) { return c > 0 && c < first_printable; }

// A character typed by its number (Alt with keypad digits): the PC gives
// it scan code 0; outside ASCII it has none to give.
key::Code typed_by_number(char16_t c) {
  if (c > last_printable_ascii) return key::foreign_character;
  return static_cast<key::Code>(c);
}

// The keypad's keys that Windows turns into digits or navigation by Num
// Lock: the digits and the point.
bool is_keypad_digit_key(keyboard::PhysicalKey key) {
  using namespace keyboard::scan;
  return !key.extended && key.scan >= keypad_7 && key.scan <= keypad_point && key.scan != keypad_minus &&
         key.scan != keypad_plus;
}

bool is_keypad_number_key(keyboard::PhysicalKey key) {
  return is_keypad_digit_key(key) && key.scan != keyboard::scan::keypad_point;
}

bool is_keypad_digit(std::uint16_t vk) {
  return (vk >= virtual_key::numpad_0 && vk <= virtual_key::numpad_9) || vk == virtual_key::decimal;
}

bool is_ctrl_break(const KeyEvent& event) {
  return event.virtual_key == virtual_key::cancel && has(event, control_key::left_ctrl | control_key::right_ctrl);
}

// What a key of the main keyboard typed, as far as that decides its code.
// Ctrl makes the key type a control character, which names the key's
// letter whatever the layout (a layout without Latin letters gives the US
// letter of the place).
std::optional<key::Code> code_of_character(char16_t c, keyboard::Modifiers modifiers) {
  if (modifiers.ctrl && is_control_character(c)) return keyboard::code_of_control_character(static_cast<char>(c));
  return keyboard::code_of_typed(c, modifiers);
}

}  // namespace

std::optional<key::Code> KeyTranslator::code_of(const KeyEvent& event) {
  if (!event.key_down) return released(event);
  if (is_ctrl_break(event)) return key::ctrl_c;
  constexpr std::uint8_t scan_mask = 0xFF;
  const keyboard::PhysicalKey key{static_cast<std::uint8_t>(event.scan_code & scan_mask),
                                  has(event, control_key::enhanced_key)};
  keyboard::Modifiers modifiers{
      .shift = has(event, control_key::shift),
      .ctrl = has(event, control_key::left_ctrl | control_key::right_ctrl),
      .alt = has(event, control_key::left_alt | control_key::right_alt),
  };
  keyboard::Locks locks{.caps = has(event, control_key::caps_lock), .num = has(event, control_key::num_lock)};
  if (is_keypad_digit_key(key)) {
    // Keypad digits held with Alt type a character by its number, which
    // comes with the release of Alt.
    if (modifiers.alt && !modifiers.ctrl) {
      number_typed_with_alt_ = number_typed_with_alt_ || is_keypad_number_key(key);
      return std::nullopt;
    }
    // Windows has already chosen between digit and navigation: with Num
    // Lock on it lifts Shift for the keypad key, so the state shows no
    // Shift, and the virtual key says which one the key gave.
    locks.num = is_keypad_digit(event.virtual_key) != modifiers.shift;
    return keyboard::code_of(key, modifiers, locks);
  }
  // A character without a key of its own (scan code 0), or from a key at a
  // place the PC keyboard lacks (wine gives the keys it cannot place scan
  // codes from 0x60 up; Brazilian and Japanese keyboards have keys there
  // too), is typed like the others. Windows reports AltGr as right Alt
  // with left Ctrl; what it types on a layout that has AltGr characters is
  // a character like any other.
  if (key.scan == 0 || keyboard::types_character(key) || !keyboard::code_of(key)) {
    keyboard::Modifiers typing = modifiers;
    if (has(event, control_key::right_alt) && has(event, control_key::left_ctrl) && is_printable(event.character))
      typing.ctrl = typing.alt = false;
    if (const std::optional<key::Code> typed = code_of_character(event.character, typing)) return typed;
  }
  return keyboard::code_of(key, modifiers, locks);
}

// Alt held while digits are typed on the keypad types the character of
// that number; Windows delivers it with the release of Alt. A character
// with Alt's release and no number typed is none of the program's keys.
std::optional<key::Code> KeyTranslator::released(const KeyEvent& event) {
  if (event.virtual_key != virtual_key::menu) return std::nullopt;
  const bool by_number = number_typed_with_alt_;
  number_typed_with_alt_ = false;
  if (by_number && event.character != 0) return typed_by_number(event.character);
  return std::nullopt;
}

}  // namespace console::windows
