#pragma once

#include <cstdint>
#include <optional>

#include "console/core/keys.hpp"

// The PC keyboard: which key code the BIOS puts in the keyboard buffer for
// a key pressed with the modifiers held and the lock keys set, on a US
// layout. Every backend goes through here, whatever its own way of naming
// keys (a terminal's characters and escape sequences, a Windows key event,
// a browser's KeyboardEvent.code), so the same key gives the same code
// everywhere.
namespace console::keyboard {

// A physical key, named by its scan code in set 1 (the codes of the PC/XT
// keyboard, which the BIOS codes are built on). `extended` marks the keys
// the 101-key keyboard added, which send an 0xE0 prefix: the grey
// navigation keys, keypad Enter and "/", the right Ctrl and Alt.
struct PhysicalKey {
  std::uint8_t scan = 0;
  bool extended = false;
  friend bool operator==(const PhysicalKey&, const PhysicalKey&) = default;
};

// Scan codes of the keys the backends name (set 1).
namespace scan {
inline constexpr std::uint8_t esc = 0x01;
inline constexpr std::uint8_t digit_1 = 0x02;  // 1..9, 0 follow in order
inline constexpr std::uint8_t digit_0 = 0x0B;
inline constexpr std::uint8_t minus = 0x0C;
inline constexpr std::uint8_t equals = 0x0D;
inline constexpr std::uint8_t backspace = 0x0E;
inline constexpr std::uint8_t tab = 0x0F;
inline constexpr std::uint8_t enter = 0x1C;      // extended: keypad Enter
inline constexpr std::uint8_t left_ctrl = 0x1D;  // extended: right Ctrl
inline constexpr std::uint8_t left_shift = 0x2A;
inline constexpr std::uint8_t slash = 0x35;  // extended: keypad "/"
inline constexpr std::uint8_t right_shift = 0x36;
inline constexpr std::uint8_t keypad_times = 0x37;
inline constexpr std::uint8_t left_alt = 0x38;  // extended: right Alt
inline constexpr std::uint8_t space = 0x39;
inline constexpr std::uint8_t caps_lock = 0x3A;
inline constexpr std::uint8_t f1 = 0x3B;  // F1..F10 follow in order
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t num_lock = 0x45;
inline constexpr std::uint8_t scroll_lock = 0x46;
// The keypad's digit keys, which are also the navigation keys; extended,
// the grey navigation keys of the same names.
inline constexpr std::uint8_t keypad_7 = 0x47;  // Home
inline constexpr std::uint8_t keypad_8 = 0x48;  // Up
inline constexpr std::uint8_t keypad_9 = 0x49;  // Page Up
inline constexpr std::uint8_t keypad_minus = 0x4A;
inline constexpr std::uint8_t keypad_4 = 0x4B;  // Left
inline constexpr std::uint8_t keypad_5 = 0x4C;
inline constexpr std::uint8_t keypad_6 = 0x4D;  // Right
inline constexpr std::uint8_t keypad_plus = 0x4E;
inline constexpr std::uint8_t keypad_1 = 0x4F;      // End
inline constexpr std::uint8_t keypad_2 = 0x50;      // Down
inline constexpr std::uint8_t keypad_3 = 0x51;      // Page Down
inline constexpr std::uint8_t keypad_0 = 0x52;      // Insert
inline constexpr std::uint8_t keypad_point = 0x53;  // Delete
inline constexpr std::uint8_t iso_extra = 0x56;     // the key beside left Shift on 102-key boards
inline constexpr std::uint8_t f11 = 0x57;
inline constexpr std::uint8_t f12 = 0x58;
}  // namespace scan

// The grey navigation keys.
inline constexpr PhysicalKey grey_up{scan::keypad_8, true};
inline constexpr PhysicalKey grey_down{scan::keypad_2, true};
inline constexpr PhysicalKey grey_left{scan::keypad_4, true};
inline constexpr PhysicalKey grey_right{scan::keypad_6, true};
inline constexpr PhysicalKey grey_home{scan::keypad_7, true};
inline constexpr PhysicalKey grey_end{scan::keypad_1, true};
inline constexpr PhysicalKey grey_page_up{scan::keypad_9, true};
inline constexpr PhysicalKey grey_page_down{scan::keypad_3, true};
inline constexpr PhysicalKey grey_insert{scan::keypad_0, true};
inline constexpr PhysicalKey grey_delete{scan::keypad_point, true};
inline constexpr PhysicalKey keypad_enter{scan::enter, true};
inline constexpr PhysicalKey keypad_divide{scan::slash, true};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Locks {
  bool caps = false;
  bool num = false;
  friend bool operator==(const Locks&, const Locks&) = default;
};

// The code for `key` pressed with `modifiers` under `locks`. Nothing for
// the keys that put no code in the buffer on their own (Shift, Ctrl, Alt,
// the lock keys) and for keys the model does not know;
// key::unknown_sequence for a combination the PC gives no code for (Ctrl
// with a digit, say), which acts like any other unknown key.
std::optional<key::Code> code_of(PhysicalKey key, Modifiers modifiers = {}, Locks locks = {});

// The key that types the ASCII character `c` (0x20-0x7E) on a US keyboard,
// and whether it takes Shift to type it.
struct TypingKey {
  PhysicalKey key;
  bool shifted = false;
};
std::optional<TypingKey> key_typing(char c);

// The code of the key that types the printable ASCII character `c`, as a
// PC gives it: 'A' is Shift with the A key. With Ctrl or Alt in `modifiers`
// it is that key's code with them; the Shift held is not looked at, since
// the character says whether the US key needs it.
key::Code code_of_character(char c, Modifiers modifiers = {});

// The code of Ctrl with the key whose character the control character `c`
// (0x00-0x1F) stands for: Ctrl with the key of c + 0x40 ('@', 'A'..'Z',
// '[', '\\', ']', '^', '_').
key::Code code_of_control_character(char c);

// Whether `key` is one of the main keyboard's character keys (the letters,
// digits, signs and Space), whose code follows from what the layout types
// with them rather than from their place.
bool types_character(PhysicalKey key);

// The code for the character `c` (a code point; 0 for none) that a
// character key typed with `modifiers` held, whatever the layout: a
// printable ASCII character gives the code of the US key that types it
// (with Ctrl or Alt as held), a character beyond ASCII typed without them
// is a foreign character. Nothing for anything else, where the key's
// place decides.
std::optional<key::Code> code_of_typed(char32_t c, Modifiers modifiers);

// The keypad keys by the character or the navigation they give (used by
// backends that report keypad keys by meaning rather than by position).
enum class KeypadKey : std::uint8_t {
  digit_0,
  digit_1,
  digit_2,
  digit_3,
  digit_4,
  digit_5,
  digit_6,
  digit_7,
  digit_8,
  digit_9,
  point,
  divide,
  times,
  minus,
  plus,
  enter,
};
PhysicalKey physical_key_of(KeypadKey key);

}  // namespace console::keyboard
