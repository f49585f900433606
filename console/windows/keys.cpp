#include "console/windows/keys.hpp"

#include "console/core/keyboard.hpp"

namespace console::windows {

namespace {

constexpr char16_t last_ascii = 0x7E;
constexpr char16_t first_printable = 0x20;
constexpr char16_t delete_character = 0x7F;

bool has(const KeyEvent& event, std::uint32_t bits) { return (event.control_state & bits) != 0; }

bool is_printable(char16_t c) { return c >= first_printable && c != delete_character; }

// A character that came without a key of its own: the PC gives such
// characters (typed by their number) scan code 0; outside ASCII it has
// none to give.
key::Code typed_without_key(char16_t c) {
  if (c > last_ascii) return key::foreign_character;
  return static_cast<key::Code>(c);
}

// The layout typed `c` with `key`. The US layout of the keyboard model
// gives the same character; another layout decides the character, and the
// key keeps its scan code, as a PC with that layout's keyboard driver does.
key::Code typed_character(keyboard::PhysicalKey key, std::optional<key::Code> model, char16_t c) {
  if (model && key::character_of(*model) == static_cast<char>(c)) return *model;
  if (c > last_ascii || key.scan == 0) return typed_without_key(c);
  return static_cast<key::Code>((key.scan << 8) | c);
}

bool is_keypad_digit_key(keyboard::PhysicalKey key) {
  using namespace keyboard::scan;
  return !key.extended && key.scan >= keypad_7 && key.scan <= keypad_point && key.scan != keypad_minus &&
         key.scan != keypad_plus;
}

bool is_keypad_digit(std::uint16_t vk) {
  return (vk >= virtual_key::numpad_0 && vk <= virtual_key::numpad_9) || vk == virtual_key::decimal;
}

}  // namespace

std::optional<key::Code> code_of(const KeyEvent& event) {
  if (!event.key_down) {
    // Alt held while digits are typed on the keypad types the character of
    // that number; Windows delivers it with the release of Alt.
    if (event.virtual_key == virtual_key::menu && event.character != 0) return typed_without_key(event.character);
    return std::nullopt;
  }
  constexpr std::uint8_t scan_mask = 0xFF;
  const keyboard::PhysicalKey key{static_cast<std::uint8_t>(event.scan_code & scan_mask),
                                  has(event, control_key::enhanced_key)};
  const keyboard::Modifiers modifiers{
      .shift = has(event, control_key::shift),
      .ctrl = has(event, control_key::left_ctrl | control_key::right_ctrl),
      .alt = has(event, control_key::left_alt | control_key::right_alt),
  };
  keyboard::Locks locks{.caps = has(event, control_key::caps_lock), .num = has(event, control_key::num_lock)};
  if (is_keypad_digit_key(key)) {
    // Keypad digits held with Alt type a character by its number, which
    // comes with the release of Alt.
    if (modifiers.alt && !modifiers.ctrl) return std::nullopt;
    // Windows has already chosen between digit and navigation: with Num
    // Lock on it lifts Shift for the keypad key, so the state shows no
    // Shift, and the virtual key says which one the key gave.
    locks.num = is_keypad_digit(event.virtual_key) != modifiers.shift;
  }
  const std::optional<key::Code> model = keyboard::code_of(key, modifiers, locks);

  // Windows reports AltGr as right Alt with left Ctrl; what it types on a
  // layout that has AltGr characters is a character like any other.
  const bool alt_gr = has(event, control_key::right_alt) && has(event, control_key::left_ctrl);
  const bool typing = (!modifiers.ctrl && !modifiers.alt) || alt_gr;
  if (typing && is_printable(event.character)) return typed_character(key, model, event.character);
  return model;
}

}  // namespace console::windows
