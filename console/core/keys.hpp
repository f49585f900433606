#pragma once

#include <cstdint>

// Key codes in the PC BIOS convention: scan code in the high byte, the
// character in the low byte (0 for keys that type no character).
namespace console::key {

using Code = std::uint16_t;

// The keys the program acts on.
inline constexpr Code a = 0x1E61;
inline constexpr Code b = 0x3062;
inline constexpr Code c = 0x2E63;
inline constexpr Code d = 0x2064;
inline constexpr Code e = 0x1265;
inline constexpr Code esc = 0x011B;

// Keys that line input acts on.
inline constexpr Code enter = 0x1C0D;
inline constexpr Code backspace = 0x0E08;

inline constexpr Code tab = 0x0F09;
inline constexpr Code space = 0x3920;
inline constexpr Code ctrl_enter = 0x1C0A;

// The grey navigation keys (and the keypad's, with Num Lock off).
inline constexpr Code up = 0x4800;
inline constexpr Code down = 0x5000;
inline constexpr Code left = 0x4B00;
inline constexpr Code right = 0x4D00;
inline constexpr Code home = 0x4700;
inline constexpr Code end = 0x4F00;
inline constexpr Code page_up = 0x4900;
inline constexpr Code page_down = 0x5100;
inline constexpr Code insert = 0x5200;
inline constexpr Code del = 0x5300;

inline constexpr Code f1 = 0x3B00;
inline constexpr Code f10 = 0x4400;
inline constexpr Code f11 = 0x8500;
inline constexpr Code f12 = 0x8600;

// The keypad with Num Lock on: the digits keep the scan codes of the
// navigation keys they share a key with; Enter and "/" are the extended
// keyboard's own keys.
inline constexpr Code keypad_0 = 0x5230;
inline constexpr Code keypad_1 = 0x4F31;
inline constexpr Code keypad_5 = 0x4C35;
inline constexpr Code keypad_9 = 0x4939;
inline constexpr Code keypad_point = 0x532E;
inline constexpr Code keypad_minus = 0x4A2D;
inline constexpr Code keypad_plus = 0x4E2B;
inline constexpr Code keypad_times = 0x372A;
inline constexpr Code keypad_divide = 0xE02F;
inline constexpr Code keypad_enter = 0xE00D;
// The keypad's middle key with Num Lock off.
inline constexpr Code keypad_centre = 0x4C00;

// Ctrl-C and Ctrl-Z: the terminal backend treats them as the interrupt and
// suspend keys, the way a shell's terminal would.
inline constexpr Code ctrl_c = 0x2E03;
inline constexpr Code ctrl_z = 0x2C1A;

// A character outside ASCII (a UTF-8 letter, say). Scan code 0 with a
// character, as a PC gives for characters typed by their number; the
// character is '?', so number input shows it and then rejects it.
inline constexpr Code foreign_character = 0x003F;

// A key the PC keyboard has no code for, or an escape sequence the
// decoder does not know. Matches no key the program acts on and types no
// character.
inline constexpr Code unknown_sequence = 0xFF00;

// The character a key types (0 for keys that type none).
constexpr char character_of(Code code) { return static_cast<char>(code & 0xFF); }

// The scan code half of a key code.
constexpr unsigned scan_of(Code code) { return code >> 8; }

}  // namespace console::key
