#pragma once

#include <string_view>
#include <vector>

#include "console/core/keys.hpp"

namespace console::headless {

// The PC key codes that a terminal's bytes ("1 5 9\r", "\x1b") decode to,
// as the terminal backend reads them; a lone Esc is an Esc.
std::vector<key::Code> keys_of_text(std::string_view bytes);

}  // namespace console::headless
