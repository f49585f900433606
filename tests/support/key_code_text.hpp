#pragma once

// Key codes as tests print them: four hex digits, scan code first.
#include <cstdio>
#include <optional>
#include <string>

#include "console/core/keys.hpp"

namespace testing_keys {

inline std::string hex(std::optional<console::key::Code> code) {
  if (!code) return "no code";
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(*code));
  return text;
}

}  // namespace testing_keys
