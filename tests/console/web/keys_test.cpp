// The browser's key translation: each key press of the layout table
// (tests/support/layout_cases.hpp) as the page passes its KeyboardEvent.
#include "console/web/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "tests/support/key_code_text.hpp"
#include "tests/support/layout_cases.hpp"

namespace console::web {
namespace {

using testing_keys::hex;

// The page passes AltGr as getModifierState('AltGraph') tells it; in the
// Windows form KeyboardEvent.ctrlKey and altKey come with it.
int modifiers_of(const layout_cases::Held& held) {
  const bool alt_gr = held.alt_gr != layout_cases::AltGr::none;
  const bool windows_alt_gr = held.alt_gr == layout_cases::AltGr::windows_form;
  return (held.shift ? modifier_bit::shift : 0) | (held.ctrl || windows_alt_gr ? modifier_bit::ctrl : 0) |
         (held.alt || windows_alt_gr ? modifier_bit::alt : 0) | (alt_gr ? modifier_bit::alt_graph : 0);
}

int locks_of(const layout_cases::Held& held) {
  return (held.caps_lock ? lock_bit::caps : 0) | (held.num_lock ? lock_bit::num : 0);
}

TEST(BrowserKeys, EachKeyPressOfTheLayoutTableGivesItsCode) {
  for (const layout_cases::Case& row : layout_cases::cases()) {
    SCOPED_TRACE(layout_cases::describe(row));
    const int modifiers = modifiers_of(row.held), locks = locks_of(row.held);
    EXPECT_EQ(hex(code_of_key(row.place, layout_cases::code_point(row), modifiers, locks)), hex(row.code));
  }
}

struct Case {
  const char* name;
  std::string_view code;
  char32_t character;
  int modifiers;
  std::optional<key::Code> expected;
};

// What only a browser reports: keys a PC lacks, keys that name no single
// character, AltGr told by its own bit.
const std::vector<Case> browser_cases = {
    {"a key a PC lacks typing a sign (Brazil's /)", "IntlRo", U'/', 0, 0x352F},
    {"a key a PC lacks typing nothing", "Lang1", 0, 0, std::nullopt},
    {"a virtual keyboard's key with no place", "", U'a', 0, key::a},
    {"nothing at no place", "", 0, 0, std::nullopt},
    {"a dead key, by its place", "Backquote", 0, 0, 0x2960},
    {"a touch key: its place's US key", "KeyA", 0, 0, key::a},
    {"Ctrl and Alt without AltGr: Ctrl's code, as on a PC", "KeyA", U'a', modifier_bit::ctrl | modifier_bit::alt,
     0x1E01},
    {"AltGr with Ctrl and Alt typing a letter", "KeyA", U'a',
     modifier_bit::ctrl | modifier_bit::alt | modifier_bit::alt_graph, key::a},
    {"AltGr with a grey key", "ArrowUp", 0, modifier_bit::alt_graph, key::up},
    {"Alt with a letter beyond ASCII (a Mac's Option): by place", "KeyA", U'\u00E5', modifier_bit::alt, 0x1E00},
};

TEST(BrowserKeys, KeysOnlyABrowserReportsGiveTheirCodes) {
  for (const Case& c : browser_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(code_of_key(c.code, c.character, c.modifiers, 0)), hex(c.expected));
  }
}

}  // namespace
}  // namespace console::web

namespace console::web {
namespace {

struct NamedKeyCase {
  const char* name;
  std::string_view code;
  std::string_view key_value;  // KeyboardEvent.key
  char32_t character;
  int modifiers;
  std::optional<key::Code> expected;
};

// A key that only changes what others do gives nothing, at whatever place
// the layout puts it; a key that types goes on as before.
const std::vector<NamedKeyCase> named_key_cases = {
    {"the Latvian apostrophe layout's latch in Firefox", "Quote", "AltGraph", 0, 0, std::nullopt},
    {"the Latvian apostrophe layout's latch in Chromium", "Quote", ".AltGraphLatch", 0, 0, std::nullopt},
    {"the latch with AltGr reported held", "Quote", "AltGraph", 0, modifier_bit::alt_graph, std::nullopt},
    {"AltGr at its own place", "AltRight", "AltGraph", 0, modifier_bit::alt_graph, std::nullopt},
    {"Shift", "ShiftLeft", "Shift", 0, modifier_bit::shift, std::nullopt},
    {"Caps Lock", "CapsLock", "CapsLock", 0, 0, std::nullopt},
    {"the apostrophe typed at Quote", "Quote", "'", U'\'', 0, 0x2827},
    {"a dead key at Quote still goes by its place", "Quote", "Dead", 0, 0, 0x2827},
    {"a letter", "KeyA", "a", U'a', 0, key::a},
    {"pasted text, which names no key", "", "", U'5', 0, 0x0635},
};

TEST(BrowserKeys, AModifierOrLatchKeyGivesNothingWhereverItIs) {
  for (const NamedKeyCase& c : named_key_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(code_of_key(c.code, c.key_value, c.character, c.modifiers, 0)), hex(c.expected));
  }
}

}  // namespace
}  // namespace console::web
