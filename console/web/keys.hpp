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

}  // namespace console::web
