#pragma once

#include <optional>
#include <string_view>

#include "console/core/keyboard.hpp"

// A browser names the key pressed by KeyboardEvent.code, its place on a US
// keyboard ("KeyA", "Numpad7", "ArrowUp"), and what the layout types there
// by KeyboardEvent.key ("a", or "q" at KeyA on a French keyboard).
namespace console::web {

// The PC key at the place `code` names; nothing for the keys a PC keyboard
// does not have (Meta, media keys, the ones of other countries' keyboards).
std::optional<keyboard::PhysicalKey> physical_key_of_code(std::string_view code);

// How the page passes the modifiers held and the locks set, as bits. The
// page's script (page/page.js) sets the same bits: the two must match.
namespace modifier_bit {
inline constexpr int shift = 1;
inline constexpr int ctrl = 2;
inline constexpr int alt = 4;
// AltGr, which browsers on Windows report with Ctrl and Alt as well.
inline constexpr int alt_graph = 8;
}  // namespace modifier_bit
namespace lock_bit {
inline constexpr int caps = 1;
inline constexpr int num = 2;
}  // namespace lock_bit

// The PC key code for the key at the place `code` names, which typed
// `character` (a code point; 0 when KeyboardEvent.key is no single
// character, as for "Enter" or "Dead"), pressed with the `modifiers` bits
// held under the `locks` bits. What a key of the main keyboard types
// decides its code, whatever the layout: a printable ASCII character gives
// the code of the US key that types it, another character a foreign
// character. The other keys go by their place, as do the character keys
// that report no character, or one beyond ASCII with Ctrl or Alt (a
// Russian layout's letters with Ctrl). A key a PC lacks gives the
// character it types, or nothing (Shift alone gives nothing too).
std::optional<key::Code> code_of_key(std::string_view code, char32_t character, int modifiers, int locks);

// Whether KeyboardEvent.key `key_value` names a key that only changes what
// other keys do: Shift, Ctrl, Alt, AltGr, the lock keys, and the latches
// some layouts put at a character key's place (the Latvian apostrophe
// layout's AltGr latch at Quote, reported as "AltGraph" or
// ".AltGraphLatch").
bool names_modifier_key(std::string_view key_value);

// The same, told KeyboardEvent.key as well: a modifier or latch key gives
// nothing, wherever it is.
std::optional<key::Code> code_of_key(std::string_view code, std::string_view key_value, char32_t character,
                                     int modifiers, int locks);

}  // namespace console::web
