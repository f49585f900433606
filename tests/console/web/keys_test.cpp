// The browser's key translation: each key press of the layout table
// (tests/support/layout_cases.hpp) as the page passes its KeyboardEvent.
#include "console/web/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "console/core/keyboard.hpp"
#include "tests/support/key_code_text.hpp"
#include "tests/support/layout_cases.hpp"

namespace console::web {
namespace {

using testing_keys::hex;

// The page passes AltGr as getModifierState('AltGraph') tells it; in the
// Windows form KeyboardEvent.ctrlKey and altKey come with it.
int modifiers_of(const layout_cases::Held& held) {
  // Either form of AltGr counts as held here. The Windows form is told apart separately because it
  // alone brings Ctrl and Alt with it.
  const bool alt_gr = held.alt_gr != layout_cases::AltGr::none;
  const bool windows_alt_gr = held.alt_gr == layout_cases::AltGr::windows_form;
  // The || binds before the ?:, so Ctrl's bit is set by a held Ctrl or by the Windows form. AltGr
  // alone thus gives ctrl, alt and alt_graph together in the Windows form, and just alt_graph in
  // the other.
  return (held.shift ? modifier_bit::shift : 0) | (held.ctrl || windows_alt_gr ? modifier_bit::ctrl : 0) |
         (held.alt || windows_alt_gr ? modifier_bit::alt : 0) | (alt_gr ? modifier_bit::alt_graph : 0);
}

// Locks are kept apart from the modifiers because code_of_key takes them as an argument of their
// own.
int locks_of(const layout_cases::Held& held) {
  return (held.caps_lock ? lock_bit::caps : 0) | (held.num_lock ? lock_bit::num : 0);
}

// The table supplies the place, the typed character and the expected code; only the held keys need
// turning into the page's bits. An EXPECT that fails does not end the loop, so the trace is what
// names the failing row.
TEST(BrowserKeys, EachKeyPressOfTheLayoutTableGivesItsCode) {
  for (const layout_cases::Case& row : layout_cases::cases()) {
    SCOPED_TRACE(layout_cases::describe(row));
    const int modifiers = modifiers_of(row.held), locks = locks_of(row.held);
    EXPECT_EQ(hex(code_of_key(row.place, layout_cases::code_point(row), modifiers, locks)), hex(row.code));
  }
}

// One call of the four-argument code_of_key with no lock set. An empty code stands for a key with
// no place, character 0 for one that types no single character, and an expected nullopt for a
// press that gives no code.
struct Case {
  const char* name;
  // A view owns nothing: the rows must go on using string literals, which outlive the vector.
  std::string_view code;
  char32_t character;
  // Two KeyA rows differ in the alt_graph bit alone: ctrl with alt gives 0x1E01, and adding
  // alt_graph gives key::a.
  int modifiers;
  // A code holds the place in its high byte and the character in its low one: 0x352F ends in 0x2F,
  // the slash, and 0x1E00 carries no character.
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

// Adds KeyboardEvent.key to the inputs, since place and character cannot decide alone: Quote with
// character 0 gives nothing when the key is "AltGraph", yet 0x2827 when it is "Dead".
struct NamedKeyCase {
  const char* name;
  std::string_view code;
  std::string_view key_value;  // KeyboardEvent.key
  // Stays 0 where key_value is a name rather than a typed character. The pasted row is the
  // reverse, an empty key_value with '5', and its code 0x0635 ends in 0x35, that digit.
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

// Calls the overload that takes key_value between the code and the character.
TEST(BrowserKeys, AModifierOrLatchKeyGivesNothingWhereverItIs) {
  for (const NamedKeyCase& c : named_key_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(code_of_key(c.code, c.key_value, c.character, c.modifiers, 0)), hex(c.expected));
  }
}

// Which PC key each KeyboardEvent.code names.
using keyboard::PhysicalKey;

// Every key that types a character is named where the US layout has it.
TEST(PhysicalKeys, TypingKeysAreWhereTheUsLayoutHasThem) {
  // The name is an owning string because the loops below build it at run time; a view would
  // dangle.
  struct Named {
    std::string code;
    char types;
  };
  std::vector<Named> named;
  // The arithmetic yields an int, so the cast is needed to append a character: 'c' becomes "KeyC".
  for (char c = 'a'; c <= 'z'; ++c) named.push_back({std::string("Key") + static_cast<char>(c - 'a' + 'A'), c});
  for (char c = '0'; c <= '9'; ++c) named.push_back({std::string("Digit") + c, c});
  // With the 26 letters and 10 digits, these twelve make 48 keys, each paired with what it types
  // without Shift.
  const std::vector<Named> punctuation = {{"Minus", '-'},        {"Equal", '='},      {"BracketLeft", '['},
                                          {"BracketRight", ']'}, {"Semicolon", ';'},  {"Quote", '\''},
                                          {"Backquote", '`'},    {"Backslash", '\\'}, {"Comma", ','},
                                          {"Period", '.'},       {"Slash", '/'},      {"Space", ' '}};
  named.insert(named.end(), punctuation.begin(), punctuation.end());
  for (const Named& key : named) {
    const auto typing = keyboard::key_typing(key.types);
    // Has to be an ASSERT, as the next line reads through typing.
    ASSERT_TRUE(typing) << key.types;
    EXPECT_EQ(physical_key_of_code(key.code), typing->key) << key.code;
  }
}

TEST(PhysicalKeys, KeypadAndGreyKeysAreTellApart) {
  using keyboard::KeypadKey;
  // ControlRight and AltRight share the left key's scan code and differ from it only by the second
  // member, true. The keypad's keys are likewise listed beside the grey ones that do the same
  // work, such as Enter.
  const std::vector<std::pair<std::string, PhysicalKey>> cases = {
      {"Numpad0", keyboard::physical_key_of(KeypadKey::digit_0)},
      {"Numpad5", keyboard::physical_key_of(KeypadKey::digit_5)},
      {"Numpad9", keyboard::physical_key_of(KeypadKey::digit_9)},
      {"NumpadDecimal", keyboard::physical_key_of(KeypadKey::point)},
      {"NumpadDivide", keyboard::physical_key_of(KeypadKey::divide)},
      {"NumpadMultiply", keyboard::physical_key_of(KeypadKey::times)},
      {"NumpadSubtract", keyboard::physical_key_of(KeypadKey::minus)},
      {"NumpadAdd", keyboard::physical_key_of(KeypadKey::plus)},
      {"NumpadEnter", keyboard::physical_key_of(KeypadKey::enter)},
      {"ArrowUp", keyboard::grey_up},
      {"ArrowDown", keyboard::grey_down},
      {"ArrowLeft", keyboard::grey_left},
      {"ArrowRight", keyboard::grey_right},
      {"Home", keyboard::grey_home},
      {"End", keyboard::grey_end},
      {"PageUp", keyboard::grey_page_up},
      {"PageDown", keyboard::grey_page_down},
      {"Insert", keyboard::grey_insert},
      {"Delete", keyboard::grey_delete},
      {"Enter", PhysicalKey{keyboard::scan::enter}},
      {"Escape", PhysicalKey{keyboard::scan::esc}},
      {"Backspace", PhysicalKey{keyboard::scan::backspace}},
      {"Tab", PhysicalKey{keyboard::scan::tab}},
      {"F1", PhysicalKey{keyboard::scan::f1}},
      {"F10", PhysicalKey{keyboard::scan::f10}},
      {"F11", PhysicalKey{keyboard::scan::f11}},
      {"F12", PhysicalKey{keyboard::scan::f12}},
      {"ShiftLeft", PhysicalKey{keyboard::scan::left_shift}},
      {"ControlRight", PhysicalKey{keyboard::scan::left_ctrl, true}},
      {"AltRight", PhysicalKey{keyboard::scan::left_alt, true}},
      {"CapsLock", PhysicalKey{keyboard::scan::caps_lock}},
      {"NumLock", PhysicalKey{keyboard::scan::num_lock}},
      {"IntlBackslash", PhysicalKey{keyboard::scan::iso_extra}},
  };
  // Comparing the optional itself makes an unknown name fail its row instead of being
  // dereferenced.
  for (const auto& [code, key] : cases) EXPECT_EQ(physical_key_of_code(code), key) << code;
}

TEST(PhysicalKeys, KeysAPcLacksNameNothing) {
  // "keya" and "KeyA " hold the match to exact case and full length, and F13 is one past the last
  // function key named. The message puts quotes round the name so that an empty one or a trailing
  // space can be seen.
  for (const char* code : {"", "MetaLeft", "OSLeft", "ContextMenu", "AudioVolumeUp", "keya", "KeyA ", "F13"})
    EXPECT_EQ(physical_key_of_code(code), std::nullopt) << '"' << code << '"';
}

// Through the model, the names give the codes the program acts on.
TEST(PhysicalKeys, NamesGiveTheProgramsKeys) {
  // Dereferences the lookup unchecked, so pass only names that physical_key_of_code knows.
  const auto code = [](const char* name, keyboard::Modifiers held = {}, keyboard::Locks set = {}) {
    return keyboard::code_of(*physical_key_of_code(name), held, set);
  };
  EXPECT_EQ(code("KeyA"), key::a);
  EXPECT_EQ(code("KeyE"), key::e);
  // Shift keeps the place, 0x1E, and changes the low byte to 0x41, 'A'.
  EXPECT_EQ(code("KeyA", {.shift = true}), 0x1E41);
  EXPECT_EQ(code("Escape"), key::esc);
  EXPECT_EQ(code("Enter"), key::enter);
  EXPECT_EQ(code("NumpadEnter"), key::keypad_enter);
  // The same key gives the digit with Num Lock set and the centre key without it, so the lock must
  // reach code_of.
  EXPECT_EQ(code("Numpad5", {}, {.num = true}), key::keypad_5);
  EXPECT_EQ(code("Numpad5"), key::keypad_centre);
  EXPECT_EQ(code("Backspace"), key::backspace);
}

}  // namespace
}  // namespace console::web
