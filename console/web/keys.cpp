/*
 * Turns a browser's key event into a PC key code. The page's handler calls the longer code_of_key,
 * which drops modifier and latch keys by their KeyboardEvent.key name and passes the others to the
 * shorter one. That one looks the place up in a fixed table, then chooses between the character
 * typed and the place as the source of the code. Nothing here keeps state between calls, and an
 * empty result means the key press yields no code.
 */
#include "console/web/keys.hpp"

#include <cstdint>

namespace console::web {
namespace {

struct Place {
  std::string_view code;
  std::uint8_t scan;
  // Part of the key's identity, since scan codes repeat: 0x47 is Numpad7 without it and Home with
  // it.
  bool extended;
};

// KeyboardEvent.code of every key on a 102-key PC keyboard, with the set 1
// scan code of that place; extended marks the keys that send 0xE0 first.
constexpr Place places[] = {
    {"Escape", 0x01, false},
    {"Digit1", 0x02, false},
    {"Digit2", 0x03, false},
    {"Digit3", 0x04, false},
    {"Digit4", 0x05, false},
    {"Digit5", 0x06, false},
    {"Digit6", 0x07, false},
    {"Digit7", 0x08, false},
    {"Digit8", 0x09, false},
    {"Digit9", 0x0A, false},
    {"Digit0", 0x0B, false},
    {"Minus", 0x0C, false},
    {"Equal", 0x0D, false},
    {"Backspace", 0x0E, false},
    {"Tab", 0x0F, false},
    {"KeyQ", 0x10, false},
    {"KeyW", 0x11, false},
    {"KeyE", 0x12, false},
    {"KeyR", 0x13, false},
    {"KeyT", 0x14, false},
    {"KeyY", 0x15, false},
    {"KeyU", 0x16, false},
    {"KeyI", 0x17, false},
    {"KeyO", 0x18, false},
    {"KeyP", 0x19, false},
    {"BracketLeft", 0x1A, false},
    {"BracketRight", 0x1B, false},
    {"Enter", 0x1C, false},
    {"ControlLeft", 0x1D, false},
    {"KeyA", 0x1E, false},
    {"KeyS", 0x1F, false},
    {"KeyD", 0x20, false},
    {"KeyF", 0x21, false},
    {"KeyG", 0x22, false},
    {"KeyH", 0x23, false},
    {"KeyJ", 0x24, false},
    {"KeyK", 0x25, false},
    {"KeyL", 0x26, false},
    {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},
    {"Backquote", 0x29, false},
    {"ShiftLeft", 0x2A, false},
    {"Backslash", 0x2B, false},
    {"KeyZ", 0x2C, false},
    {"KeyX", 0x2D, false},
    {"KeyC", 0x2E, false},
    {"KeyV", 0x2F, false},
    {"KeyB", 0x30, false},
    {"KeyN", 0x31, false},
    {"KeyM", 0x32, false},
    {"Comma", 0x33, false},
    {"Period", 0x34, false},
    {"Slash", 0x35, false},
    {"ShiftRight", 0x36, false},
    {"NumpadMultiply", 0x37, false},
    {"AltLeft", 0x38, false},
    {"Space", 0x39, false},
    {"CapsLock", 0x3A, false},
    {"F1", 0x3B, false},
    {"F2", 0x3C, false},
    {"F3", 0x3D, false},
    {"F4", 0x3E, false},
    {"F5", 0x3F, false},
    {"F6", 0x40, false},
    {"F7", 0x41, false},
    {"F8", 0x42, false},
    {"F9", 0x43, false},
    {"F10", 0x44, false},
    {"NumLock", 0x45, false},
    {"ScrollLock", 0x46, false},
    {"Numpad7", 0x47, false},
    {"Numpad8", 0x48, false},
    {"Numpad9", 0x49, false},
    {"NumpadSubtract", 0x4A, false},
    {"Numpad4", 0x4B, false},
    {"Numpad5", 0x4C, false},
    {"Numpad6", 0x4D, false},
    {"NumpadAdd", 0x4E, false},
    {"Numpad1", 0x4F, false},
    {"Numpad2", 0x50, false},
    {"Numpad3", 0x51, false},
    {"Numpad0", 0x52, false},
    {"NumpadDecimal", 0x53, false},
    {"IntlBackslash", 0x56, false},
    {"F11", 0x57, false},
    {"F12", 0x58, false},
    {"NumpadEnter", 0x1C, true},
    {"ControlRight", 0x1D, true},
    {"NumpadDivide", 0x35, true},
    {"AltRight", 0x38, true},
    {"Home", 0x47, true},
    {"ArrowUp", 0x48, true},
    {"PageUp", 0x49, true},
    {"ArrowLeft", 0x4B, true},
    {"ArrowRight", 0x4D, true},
    {"End", 0x4F, true},
    {"ArrowDown", 0x50, true},
    {"PageDown", 0x51, true},
    {"Insert", 0x52, true},
    {"Delete", 0x53, true},
};

}  // namespace

// A linear search by exact, case-sensitive match. Each code stands in the table once, so the order
// of the entries does not matter.
std::optional<keyboard::PhysicalKey> physical_key_of_code(std::string_view code) {
  for (const Place& place : places) {
    if (place.code == code) return keyboard::PhysicalKey{place.scan, place.extended};
  }
  return std::nullopt;
}

std::optional<key::Code> code_of_key(std::string_view code, char32_t character, int modifiers, int locks) {
  const std::optional<keyboard::PhysicalKey> place = physical_key_of_code(code);
  // Bits become flags here: 14 (ctrl 2, alt 4, alt_graph 8) first sets ctrl and alt, then the
  // AltGr test below clears both, leaving a plain key press. Shift is kept in either case.
  keyboard::Modifiers held{.shift = (modifiers & modifier_bit::shift) != 0,
                           .ctrl = (modifiers & modifier_bit::ctrl) != 0,
                           .alt = (modifiers & modifier_bit::alt) != 0};
  // The Ctrl and Alt that come with AltGr are no Ctrl or Alt of the PC's.
  if ((modifiers & modifier_bit::alt_graph) != 0) held.ctrl = held.alt = false;
  const keyboard::Locks set{.caps = (locks & lock_bit::caps) != 0, .num = (locks & lock_bit::num) != 0};
  // The test for a missing place comes first, as types_character needs a real one. A key outside
  // the table can therefore still give a code through its character.
  if (!place || keyboard::types_character(*place)) {
    // With "q" typed at KeyA, the character decides and scan code 0x1E is not used. When the
    // character gives no code, control falls through to the place.
    if (const std::optional<key::Code> typed = keyboard::code_of_typed(character, held)) return typed;
  }
  // Must stay ahead of the dereference below: a key with neither a usable character nor a place
  // ends here.
  if (!place) return std::nullopt;
  // The locks count only on this path; a typed character already reflects Caps Lock.
  return keyboard::code_of(*place, held, set);
}

bool names_modifier_key(std::string_view key_value) {
  // Compared whole and case-sensitively, so "Shift" matches but "ShiftLeft", a KeyboardEvent.code,
  // does not.
  static constexpr std::string_view modifier_keys[] = {"Alt",        "AltGraph", "CapsLock", "Control", "Fn",
                                                       "FnLock",     "Hyper",    "Meta",     "NumLock", "OS",
                                                       "ScrollLock", "Shift",    "Super",    "Symbol",  "SymbolLock"};
  for (std::string_view name : modifier_keys) {
    if (key_value == name) return true;
  }
  // Latches go by names of their platform's own (Chromium: ".AltGraphLatch").
  return key_value.ends_with("Latch");
}

std::optional<key::Code> code_of_key(std::string_view code, std::string_view key_value, char32_t character,
                                     int modifiers, int locks) {
  // This has to precede the lookup. An "AltGraph" latch at Quote reports no character, so the
  // shorter overload would fall back to the place, 0x28, and give the quote key's code.
  if (names_modifier_key(key_value)) return std::nullopt;
  return code_of_key(code, character, modifiers, locks);
}

}  // namespace console::web
