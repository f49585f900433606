#pragma once

// Key presses on the keyboard layouts people use, and the PC key code each
// must give in every edition. One table for the terminal's decoder, the
// Windows key-event translator and the browser's: each test turns a row
// into what its platform delivers for that press and checks the code.
//
// The rule the table holds: the character typed decides. A printable ASCII
// character gives the code of the US key that types it (with the Shift that
// key needs there), whatever key typed it; a character beyond ASCII is a
// foreign character. Keys that type no character go by their place: the
// function keys, the arrows and the other grey keys, the keypad (even where
// its keys type characters), Enter, Esc, Backspace and Tab. With Ctrl or Alt
// a key goes by the letter or sign it types, as a terminal sees it (Ctrl
// with the key that types a sends the control character 0x01 whatever its
// place); a layout without Latin letters falls back to the US letter of the
// key's place, as terminals and Windows do for Ctrl. AltGr is no Ctrl or
// Alt: what it types is a character like any other.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/keyboard.hpp"
#include "console/core/keys.hpp"

namespace layout_cases {

enum class Layout : std::uint8_t { us, french_azerty, german_qwertz, us_dvorak, latvian, russian };

// How AltGr reaches a program: on Linux it is a shift level of its own with
// no Alt or Ctrl reported; Windows reports it as right Alt with left Ctrl.
enum class AltGr : std::uint8_t { none, linux_form, windows_form };

// What is held and set while the key is pressed.
struct Held {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  AltGr alt_gr = AltGr::none;
  bool caps_lock = false;
  bool num_lock = false;
};

struct Case {
  Layout layout;
  // The key pressed, by its place: KeyboardEvent.code, which names the key
  // at that place on a US keyboard ("KeyQ" is AZERTY's A key).
  std::string_view place;
  // What the layout types with the key, in UTF-8, under the Shift, AltGr
  // and locks held, leaving Ctrl and Alt aside (with Ctrl the key still
  // types its letter, which Ctrl turns into a control character); empty
  // for keys that type none.
  std::string_view character;
  Held held;
  // The code the program sees; nothing for a key that gives none.
  std::optional<console::key::Code> code;
};

const std::vector<Case>& cases();

// The PC key at the row's place.
console::keyboard::PhysicalKey place_key(const Case& row);

// The character typed as a code point; 0 for none.
char32_t code_point(const Case& row);

// What Ctrl types with the row's key: the control character of the letter
// or sign the key types, or of the US letter at its place where the layout
// types no ASCII one there. Only for rows with Ctrl held.
char control_character(const Case& row);

// "French AZERTY: KeyQ typing \"a\" with Ctrl", for failure messages.
std::string describe(const Case& row);

}  // namespace layout_cases
