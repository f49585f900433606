#pragma once

#include <cstdint>

// Key codes in the PC BIOS convention: scan code in the high byte, the
// character in the low byte (0 for keys that type no character).
namespace console::key {

using Code = std::uint16_t;

inline constexpr Code a = 0x1E61;
inline constexpr Code b = 0x3062;
inline constexpr Code c = 0x2E63;
inline constexpr Code d = 0x2064;
inline constexpr Code e = 0x1265;
inline constexpr Code esc = 0x011B;
inline constexpr Code enter = 0x1C0D;
inline constexpr Code backspace = 0x0E08;
inline constexpr Code tab = 0x0F09;

// Ctrl-C and Ctrl-Z: the terminal backend treats them as the interrupt and
// suspend keys, the way a shell's terminal would.
inline constexpr Code ctrl_c = 0x2E03;
inline constexpr Code ctrl_z = 0x2C1A;

// A character outside ASCII (a UTF-8 letter, say). Scan code 0 with a
// character, as a PC gives for characters typed by their number; the
// character is '?', so number input shows it and then rejects it.
inline constexpr Code foreign_character = 0x003F;

// An escape sequence the decoder does not know. Matches no key the
// program acts on and types no character.
inline constexpr Code unknown_sequence = 0xFF00;

// The character a key types (0 for keys that type none).
constexpr char character_of(Code code) { return static_cast<char>(code & 0xFF); }

}  // namespace console::key
