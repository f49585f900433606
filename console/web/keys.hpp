#pragma once

#include <optional>
#include <string_view>

#include "console/core/keyboard.hpp"

// A browser names the key pressed by KeyboardEvent.code: its place on a US
// keyboard ("KeyA", "Numpad7", "ArrowUp"), whatever the layout types there.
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
}  // namespace modifier_bit
namespace lock_bit {
inline constexpr int caps = 1;
inline constexpr int num = 2;
}  // namespace lock_bit

// The PC key code for the key at the place `code` names, pressed with the
// `modifiers` bits held under the `locks` bits; nothing for keys that give
// none (Shift alone, keys a PC lacks).
std::optional<key::Code> code_of_key(std::string_view code, int modifiers, int locks);

}  // namespace console::web
