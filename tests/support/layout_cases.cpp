/*
 * Holds a fixed table of key presses with the code expected for each, and the helpers that turn a
 * row into test input or a failure message. A row from cases() can be passed to place_key for the
 * physical key, to code_point for the character typed and, if Ctrl is held, to control_character,
 * which builds on the other two. describe puts the row into words. The helpers keep no state and
 * read just the row given, so they can be called in any order.
 */
#include "tests/support/layout_cases.hpp"

#include <stdexcept>

#include "console/web/keys.hpp"

namespace layout_cases {
namespace {

namespace key = console::key;

// Fields not named keep the defaults from Held, so each constant states just what is on.
// Designated initialisers must follow the order in which Held declares its fields: shift comes
// before caps_lock.
constexpr Held plain{};
constexpr Held shift{.shift = true};
constexpr Held ctrl{.ctrl = true};
constexpr Held alt{.alt = true};
constexpr Held caps{.caps_lock = true};
constexpr Held caps_shift{.shift = true, .caps_lock = true};
constexpr Held num{.num_lock = true};
// Neither form sets ctrl or alt, not even the one Windows reports as those two keys, so code that
// builds a Windows event from a row has to add them itself. French Digit0 typing @ is listed in
// both forms and expects 0x0340 each time.
constexpr Held alt_gr_linux{.alt_gr = AltGr::linux_form};
constexpr Held alt_gr_windows{.alt_gr = AltGr::windows_form};
constexpr Held shift_alt_gr_linux{.shift = true, .alt_gr = AltGr::linux_form};
constexpr Held shift_alt_gr_windows{.shift = true, .alt_gr = AltGr::windows_form};

constexpr key::Code foreign = key::foreign_character;
// Empty, which says the press gives no code at all, as for ShiftLeft or AltRight; foreign above is
// a code the program does receive.
constexpr std::optional<key::Code> none;

// Each row opens with one of these. A new layout needs its enumerator, a short name here and a
// case in name_of.
constexpr Layout us = Layout::us;
constexpr Layout fr = Layout::french_azerty;
constexpr Layout de = Layout::german_qwertz;
constexpr Layout dv = Layout::us_dvorak;
constexpr Layout lv = Layout::latvian;
constexpr Layout ru = Layout::russian;

// The source is UTF-8: the characters beyond ASCII are written as they are.
const std::vector<Case> table = {
    // US: the keyboard the codes are named after.
    {us, "KeyA", "a", plain, key::a},
    {us, "KeyA", "A", shift, 0x1E41},
    {us, "KeyA", "A", caps, 0x1E41},
    {us, "KeyA", "a", caps_shift, key::a},
    {us, "KeyE", "e", plain, key::e},
    {us, "KeyQ", "q", plain, 0x1071},
    {us, "Digit2", "2", plain, 0x0332},
    {us, "Digit2", "@", shift, 0x0340},
    {us, "Period", ".", plain, 0x342E},
    {us, "Comma", ",", plain, 0x332C},
    {us, "Minus", "-", plain, 0x0C2D},
    {us, "Equal", "+", shift, 0x0D2B},
    {us, "Space", " ", plain, key::space},
    {us, "KeyA", "a", ctrl, 0x1E01},
    {us, "KeyC", "c", ctrl, key::ctrl_c},
    {us, "KeyA", "a", alt, 0x1E00},
    {us, "Digit1", "1", alt, 0x7800},
    // Keys that type no character, and the keypad, by their place.
    {us, "Enter", "", plain, key::enter},
    {us, "NumpadEnter", "", plain, key::keypad_enter},
    {us, "Escape", "", plain, key::esc},
    {us, "Backspace", "", plain, key::backspace},
    {us, "Tab", "", plain, key::tab},
    {us, "F1", "", plain, key::f1},
    {us, "F1", "", shift, 0x5400},
    {us, "F12", "", plain, key::f12},
    {us, "ArrowUp", "", plain, key::up},
    {us, "ArrowRight", "", ctrl, 0x7400},
    {us, "Home", "", plain, key::home},
    {us, "Delete", "", plain, key::del},
    {us, "Numpad8", "8", num, 0x4838},
    {us, "Numpad8", "", plain, key::up},
    {us, "Numpad5", "", plain, key::keypad_centre},
    {us, "Numpad0", "0", num, key::keypad_0},
    {us, "NumpadDecimal", ".", num, key::keypad_point},
    {us, "NumpadAdd", "+", num, key::keypad_plus},
    {us, "NumpadSubtract", "-", plain, key::keypad_minus},
    {us, "NumpadMultiply", "*", plain, key::keypad_times},
    {us, "NumpadDivide", "/", num, key::keypad_divide},
    {us, "ShiftLeft", "", shift, none},

    // French AZERTY: A and Q, Z and W swapped, M beside L, the digits
    // shifted.
    {fr, "KeyQ", "a", plain, key::a},
    {fr, "KeyA", "q", plain, 0x1071},
    {fr, "KeyW", "z", plain, 0x2C7A},
    {fr, "Semicolon", "m", plain, 0x326D},
    {fr, "Digit2", "2", shift, 0x0332},
    {fr, "Digit2", "é", plain, foreign},
    {fr, "Digit1", "1", shift, 0x0231},
    {fr, "Digit1", "&", plain, 0x0826},
    {fr, "Digit7", "7", shift, 0x0837},
    {fr, "Digit7", "è", plain, foreign},
    {fr, "Digit9", "9", shift, 0x0A39},
    {fr, "Digit0", "0", shift, 0x0B30},
    {fr, "KeyM", ",", plain, 0x332C},
    {fr, "Comma", ";", plain, 0x273B},
    {fr, "Comma", ".", shift, 0x342E},
    {fr, "KeyQ", "A", caps, 0x1E41},
    {fr, "KeyQ", "a", ctrl, 0x1E01},
    {fr, "KeyQ", "a", alt, 0x1E00},
    {fr, "Digit0", "@", alt_gr_linux, 0x0340},
    {fr, "Digit0", "@", alt_gr_windows, 0x0340},
    {fr, "Numpad8", "8", num, 0x4838},
    {fr, "Enter", "", plain, key::enter},

    // German QWERTZ: Y and Z swapped, umlauts, signs on AltGr.
    {de, "KeyY", "z", plain, 0x2C7A},
    {de, "KeyZ", "y", plain, 0x1579},
    {de, "KeyZ", "Y", shift, 0x1559},
    {de, "KeyZ", "y", ctrl, 0x1519},
    {de, "KeyY", "z", ctrl, key::ctrl_z},
    {de, "KeyQ", "@", alt_gr_linux, 0x0340},
    {de, "KeyQ", "@", alt_gr_windows, 0x0340},
    {de, "Digit7", "{", alt_gr_windows, 0x1A7B},
    {de, "Minus", "\\", alt_gr_linux, 0x2B5C},
    {de, "KeyE", "€", alt_gr_linux, foreign},
    {de, "KeyE", "€", alt_gr_windows, foreign},
    {de, "Digit7", "/", shift, 0x352F},
    {de, "Digit2", "\"", shift, 0x2822},
    {de, "Semicolon", "ö", plain, foreign},
    {de, "Slash", "-", plain, 0x0C2D},
    {de, "BracketRight", "+", plain, 0x0D2B},
    // The keypad's point key types a comma here; it is the point key still.
    {de, "NumpadDecimal", ",", num, key::keypad_point},

    // US Dvorak: every letter elsewhere.
    {dv, "KeyD", "e", plain, key::e},
    {dv, "KeyE", ".", plain, 0x342E},
    {dv, "KeyA", "a", plain, key::a},
    {dv, "KeyN", "b", plain, key::b},
    {dv, "KeyI", "c", plain, key::c},
    {dv, "KeyH", "d", plain, key::d},
    {dv, "KeyQ", "'", plain, 0x2827},
    {dv, "KeyW", ",", plain, 0x332C},
    {dv, "KeyZ", ";", plain, 0x273B},
    {dv, "Quote", "-", plain, 0x0C2D},
    {dv, "Minus", "[", plain, 0x1A5B},
    {dv, "KeyI", "c", ctrl, key::ctrl_c},

    // Latvian: a US keyboard with the long vowels and the carons on AltGr.
    {lv, "KeyA", "a", plain, key::a},
    {lv, "KeyE", "e", plain, key::e},
    {lv, "KeyA", "ā", alt_gr_linux, foreign},
    {lv, "KeyA", "ā", alt_gr_windows, foreign},
    {lv, "KeyA", "Ā", shift_alt_gr_linux, foreign},
    {lv, "KeyA", "Ā", shift_alt_gr_windows, foreign},
    {lv, "KeyE", "ē", alt_gr_linux, foreign},
    {lv, "KeyE", "ē", alt_gr_windows, foreign},
    {lv, "KeyC", "č", alt_gr_linux, foreign},
    {lv, "KeyC", "č", alt_gr_windows, foreign},
    {lv, "AltRight", "", alt_gr_linux, none},
    {lv, "AltRight", "", alt_gr_windows, none},

    // Russian: Cyrillic letters, no Latin ones; Ctrl falls back to the US
    // letter of the place.
    {ru, "KeyF", "а", plain, foreign},
    {ru, "KeyA", "ф", plain, foreign},
    {ru, "KeyA", "Ф", shift, foreign},
    {ru, "KeyC", "с", plain, foreign},
    {ru, "KeyC", "с", ctrl, key::ctrl_c},
    {ru, "KeyA", "ф", ctrl, 0x1E01},
    {ru, "KeyE", "у", ctrl, 0x1205},
    {ru, "Digit1", "1", plain, 0x0231},
    {ru, "Digit2", "\"", shift, 0x2822},
    {ru, "Digit3", "№", shift, foreign},
    {ru, "Slash", ".", plain, 0x342E},
    {ru, "Slash", ",", shift, 0x332C},
    {ru, "Numpad5", "5", num, key::keypad_5},
    {ru, "Enter", "", plain, key::enter},
    {ru, "Escape", "", plain, key::esc},
};

std::string_view name_of(Layout layout) {
  switch (layout) {
    case Layout::us: return "US";
    case Layout::french_azerty: return "French AZERTY";
    case Layout::german_qwertz: return "German QWERTZ";
    case Layout::us_dvorak: return "US Dvorak";
    case Layout::latvian: return "Latvian";
    case Layout::russian: return "Russian";
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return "?";
}

// Lists what is held in a fixed order, with a leading space so that describe can append it
// directly. Shift with the Linux AltGr gives " with Shift+AltGr (Linux form)"; nothing held gives
// an empty string.
std::string held_text(const Held& held) {
  std::string text;
  const auto add = [&text](bool on, std::string_view name) {
    if (!on) return;
    // The text is empty only before the first name, so the opening word is added once and "+" from
    // then on.
    text += text.empty() ? " with " : "+";
    text += name;
  };
  add(held.shift, "Shift");
  add(held.ctrl, "Ctrl");
  add(held.alt, "Alt");
  add(held.alt_gr == AltGr::linux_form, "AltGr (Linux form)");
  add(held.alt_gr == AltGr::windows_form, "AltGr (Windows form)");
  add(held.caps_lock, "Caps Lock");
  add(held.num_lock, "Num Lock");
  return text;
}

// Takes any code point, where std::isalpha is undefined for values beyond unsigned char: the
// Cyrillic а, 0x430, is simply no letter here.
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// The string views in the rows point at literals, so they last for the whole run. The vector is
// filled during static initialisation: call this from main on, not from another file's static
// initialiser.
const std::vector<Case>& cases() { return table; }

console::keyboard::PhysicalKey place_key(const Case& row) {
  const auto key = console::web::physical_key_of_code(row.place);
  // A misspelt place in the table stops the test here, before an empty key can be dereferenced.
  if (!key) throw std::logic_error("a place no PC key has: " + std::string(row.place));
  return *key;
}

// Picks the UTF-8 form by the number of bytes, so a row must hold one well-formed character; two
// ASCII characters would be read as one two-byte sequence.
char32_t code_point(const Case& row) {
  const std::string_view text = row.character;
  if (text.empty()) return 0;
  // Plain char may be signed, and 0xC3 would then widen to 0xFFFFFFC3; through unsigned char it
  // stays 0xC3.
  const auto byte = [&text](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  constexpr char32_t continuation_bits = 0x3F;
  if (text.size() == 1) return byte(0);
  // Five bits from the lead byte, six from the next: "é" is C3 A9, so 0xC0 | 0x29 = 0xE9.
  if (text.size() == 2) return ((byte(0) & 0x1F) << 6) | (byte(1) & continuation_bits);
  // Four, six and six bits: "€" is E2 82 AC, so 0x2000 | 0x80 | 0x2C = 0x20AC.
  if (text.size() == 3)
    return ((byte(0) & 0x0F) << 12) | ((byte(1) & continuation_bits) << 6) | (byte(2) & continuation_bits);
  // UTF-8 needs a fourth byte only above U+FFFF, so such a character ends here.
  throw std::logic_error("the table's characters are in the Basic Multilingual Plane");
}

// Keeps the low five bits of the character, which is how ASCII lays out its control characters:
// German KeyY types z, 0x7A, and gives 0x1A.
char control_character(const Case& row) {
  constexpr char32_t control_bits = 0x1F;
  char32_t c = code_point(row);
  // Letters and the signs from @ to _ have a control character of their own. Anything else, such
  // as a Cyrillic letter or the 0 of a key that types nothing, goes by its place.
  if (!is_ascii_letter(c) && !(c >= '@' && c <= '_')) {
    // Russian KeyC types с, U+0441, so the c of its place, 0x63, is used and gives 0x03.
    c = static_cast<unsigned char>(console::key::character_of(console::keyboard::code_of(place_key(row)).value_or(0)));
  }
  // Case makes no difference: a and A, 0x61 and 0x41, both give 0x01.
  return static_cast<char>(c & control_bits);
}

std::string describe(const Case& row) {
  std::string text(name_of(row.layout));
  text += ": ";
  text += row.place;
  // A key that types nothing skips this part, so F1 with Shift reads "US: F1 with Shift".
  if (!row.character.empty()) {
    text += " typing \"";
    text += row.character;
    text += '"';
  }
  return text + held_text(row.held);
}

}  // namespace layout_cases
