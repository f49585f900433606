#pragma once

#include <string_view>

// The control sequences the program sends to terminals (ECMA-48 and the
// xterm and Linux console extensions that real emulators share), named in
// one place.
namespace console::terminal::ansi {

inline constexpr std::string_view csi = "\x1b[";
inline constexpr std::string_view reset_colours = "\x1b[0m";  // SGR 0
inline constexpr std::string_view reset_then = "\x1b[0;";     // SGR 0 followed by more attributes
inline constexpr std::string_view cursor_home = "\x1b[H";     // CUP to row 1, column 1
inline constexpr std::string_view erase_screen = "\x1b[2J";   // ED 2
inline constexpr std::string_view erase_to_end = "\x1b[J";    // ED 0: from the cursor on
inline constexpr std::string_view new_line = "\r\n";
inline constexpr std::string_view last_row = "\x1b[25H";  // CUP to row 25 (the screen's last), column 1
inline constexpr char bell = '\a';

// Queries sent once at start: the kitty keyboard protocol's flags, then the
// primary device attributes, which every terminal answers, so the second
// answer tells that the first will not come.
inline constexpr std::string_view query_keyboard_protocol = "\x1b[?u";
inline constexpr std::string_view query_device_attributes = "\x1b[c";
// OSC 10 ; ?: the default foreground colour, asked before the device
// attributes. Ended by ST: a terminal that knows no OSC 10 drops the string
// without a bell.
inline constexpr std::string_view query_foreground = "\x1b]10;?\x1b\\";
// Push the kitty keyboard mode "disambiguate escape codes", and pop it.
inline constexpr std::string_view push_kitty_keys = "\x1b[>1u";
inline constexpr std::string_view pop_kitty_keys = "\x1b[<u";

// The Linux console's bell pitch (Hz) and duration (ms): CSI 10 ; n ] and
// CSI 11 ; n ]; without a number each goes back to its default.
inline constexpr std::string_view bell_pitch = "\x1b[10;";
inline constexpr std::string_view bell_duration = "\x1b[11;";
inline constexpr std::string_view linux_private_end = "]";
inline constexpr std::string_view default_bell = "\x1b[10]\x1b[11]";

}  // namespace console::terminal::ansi
