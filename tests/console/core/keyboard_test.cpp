// The PC keyboard model: the code each physical key gives with the
// modifiers and lock keys, as every backend relies on it.
#include "console/core/keyboard.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/key_code_text.hpp"

namespace console::keyboard {
namespace {

// Pins down the 16-bit code that code_of gives for a physical key with its modifiers and lock
// keys. A plain or shifted letter has its scan code in the high byte and its character in the low
// one, so 0x1E41 is A on key 0x1E; some combinations have a high byte of their own, such as 0x7800
// for Alt-1. A table drives the first test, the second goes from each printable character to its
// key and back, and the third reaches the keypad through KeypadKey instead of scan codes.
struct Case {
  const char* name;
  PhysicalKey key;
  Modifiers modifiers;
  Locks locks;
  // nullopt means the key puts nothing in the buffer, as Shift alone does. A combination without a
  // PC code, such as Ctrl-1, expects key::unknown_sequence instead.
  std::optional<key::Code> expected;
};

constexpr Modifiers none{};
constexpr Modifiers shift{.shift = true};
constexpr Modifiers ctrl{.ctrl = true};
constexpr Modifiers alt{.alt = true};
constexpr Modifiers ctrl_alt{.ctrl = true, .alt = true};
constexpr Modifiers shift_alt{.shift = true, .alt = true};
constexpr Locks unlocked{};
// The two locks are tested apart because they act on different keys: Caps Lock turns a into A but
// leaves 2 alone, while Num Lock turns keypad 8 from Up into a digit but leaves grey Up alone.
constexpr Locks caps{.caps = true};
constexpr Locks num{.num = true};

// Raw scan codes, which come back as the high byte of the plain codes: 0x03 in 0x0332 for the 2
// key.
constexpr PhysicalKey a_key{0x1E};
constexpr PhysicalKey z_key{0x2C};
constexpr PhysicalKey digit_2{0x03};
constexpr PhysicalKey digit_6{0x07};

using testing_keys::hex;

// The low byte shows what a modifier does to a letter: Shift-a ends in 0x41, Ctrl-a in 0x01 and
// Alt-a in 0x00. Shift and Num Lock cancel on the keypad: 8 with both gives Up, with either alone
// 0x4838. A second value of true in PhysicalKey tells apart two keys that share a scan code, such
// as left and right Ctrl. Give a new row a distinct name, since that is what identifies it when it
// fails.
const std::vector<Case> cases = {
    // Letters: Caps Lock and Shift undo each other; Ctrl and Alt ignore both.
    {"a", a_key, none, unlocked, key::a},
    {"Shift-a", a_key, shift, unlocked, 0x1E41},
    {"a with Caps Lock", a_key, none, caps, 0x1E41},
    {"Shift-a with Caps Lock", a_key, shift, caps, key::a},
    {"Ctrl-a", a_key, ctrl, caps, 0x1E01},
    {"Alt-a", a_key, alt, unlocked, 0x1E00},
    {"Ctrl-Alt-a: Ctrl wins", a_key, ctrl_alt, unlocked, 0x1E01},
    {"Shift-Alt-z: Alt wins", z_key, shift_alt, unlocked, 0x2C00},
    {"Ctrl-z", z_key, ctrl, unlocked, key::ctrl_z},
    // The top row: Caps Lock leaves it alone; Ctrl types only with 2, 6, -.
    {"2", digit_2, none, caps, 0x0332},
    {"Shift-2", digit_2, shift, unlocked, 0x0340},
    {"Ctrl-2 is NUL", digit_2, ctrl, unlocked, 0x0300},
    {"Ctrl-6", digit_6, ctrl, unlocked, 0x071E},
    {"Ctrl-1 has no code", PhysicalKey{scan::digit_1}, ctrl, unlocked, key::unknown_sequence},
    {"Alt-1", PhysicalKey{scan::digit_1}, alt, unlocked, 0x7800},
    {"Alt-0", PhysicalKey{scan::digit_0}, alt, unlocked, 0x8100},
    {"Alt-=", PhysicalKey{scan::equals}, alt, unlocked, 0x8300},
    {"Space", PhysicalKey{scan::space}, none, unlocked, key::space},
    {"Shift-Space", PhysicalKey{scan::space}, shift, unlocked, key::space},
    // Keys with a code of their own for each modifier.
    {"Esc", PhysicalKey{scan::esc}, none, unlocked, key::esc},
    {"Shift-Esc", PhysicalKey{scan::esc}, shift, unlocked, key::esc},
    {"Enter", PhysicalKey{scan::enter}, none, unlocked, key::enter},
    {"Ctrl-Enter", PhysicalKey{scan::enter}, ctrl, unlocked, key::ctrl_enter},
    {"Alt-Enter", PhysicalKey{scan::enter}, alt, unlocked, 0x1C00},
    {"Backspace", PhysicalKey{scan::backspace}, none, unlocked, key::backspace},
    {"Ctrl-Backspace", PhysicalKey{scan::backspace}, ctrl, unlocked, 0x0E7F},
    {"Tab", PhysicalKey{scan::tab}, none, unlocked, key::tab},
    {"Shift-Tab", PhysicalKey{scan::tab}, shift, unlocked, 0x0F00},
    {"Ctrl-Tab", PhysicalKey{scan::tab}, ctrl, unlocked, 0x9400},
    {"F1", PhysicalKey{scan::f1}, none, unlocked, key::f1},
    {"Shift-F1", PhysicalKey{scan::f1}, shift, unlocked, 0x5400},
    {"Ctrl-F10", PhysicalKey{scan::f10}, ctrl, unlocked, 0x6700},
    {"Alt-F10", PhysicalKey{scan::f10}, alt, unlocked, 0x7100},
    {"F11", PhysicalKey{scan::f11}, none, unlocked, key::f11},
    {"F12", PhysicalKey{scan::f12}, none, unlocked, key::f12},
    {"Alt-F12", PhysicalKey{scan::f12}, alt, unlocked, 0x8C00},
    // The grey keys ignore Num Lock.
    {"grey Up", grey_up, none, num, key::up},
    {"grey Up with Shift", grey_up, shift, num, key::up},
    {"Ctrl-grey Up", grey_up, ctrl, unlocked, 0x8D00},
    {"Alt-grey Left", grey_left, alt, unlocked, 0x9B00},
    {"grey Home", grey_home, none, unlocked, key::home},
    {"grey Delete", grey_delete, none, num, key::del},
    {"Ctrl-grey Page Down", grey_page_down, ctrl, unlocked, 0x7600},
    // The keypad: Num Lock types digits, Shift turns it back for a key.
    {"keypad 8 with Num Lock", PhysicalKey{scan::keypad_8}, none, num, 0x4838},
    {"keypad 8 without", PhysicalKey{scan::keypad_8}, none, unlocked, key::up},
    {"Shift-keypad 8 with Num Lock", PhysicalKey{scan::keypad_8}, shift, num, key::up},
    {"Shift-keypad 8 without", PhysicalKey{scan::keypad_8}, shift, unlocked, 0x4838},
    {"keypad 0", PhysicalKey{scan::keypad_0}, none, num, key::keypad_0},
    {"keypad 1", PhysicalKey{scan::keypad_1}, none, num, key::keypad_1},
    {"keypad 3", PhysicalKey{scan::keypad_3}, none, num, 0x5133},
    {"keypad 5", PhysicalKey{scan::keypad_5}, none, num, key::keypad_5},
    {"keypad 5 without Num Lock", PhysicalKey{scan::keypad_5}, none, unlocked, key::keypad_centre},
    {"keypad 9", PhysicalKey{scan::keypad_9}, none, num, key::keypad_9},
    {"keypad point", PhysicalKey{scan::keypad_point}, none, num, key::keypad_point},
    {"keypad point without Num Lock", PhysicalKey{scan::keypad_point}, none, unlocked, key::del},
    {"Ctrl-keypad 7 without Num Lock", PhysicalKey{scan::keypad_7}, ctrl, unlocked, 0x7700},
    {"Ctrl-keypad 7 with Num Lock", PhysicalKey{scan::keypad_7}, ctrl, num, key::unknown_sequence},
    {"keypad minus", PhysicalKey{scan::keypad_minus}, none, unlocked, key::keypad_minus},
    {"keypad plus", PhysicalKey{scan::keypad_plus}, shift, num, key::keypad_plus},
    {"keypad times", PhysicalKey{scan::keypad_times}, none, unlocked, key::keypad_times},
    {"keypad divide", keypad_divide, none, unlocked, key::keypad_divide},
    {"keypad Enter", keypad_enter, none, unlocked, key::keypad_enter},
    {"Alt-keypad minus", PhysicalKey{scan::keypad_minus}, alt, unlocked, key::unknown_sequence},
    // Keys that put nothing in the buffer on their own.
    {"left Shift", PhysicalKey{scan::left_shift}, shift, unlocked, std::nullopt},
    {"right Shift", PhysicalKey{scan::right_shift}, none, unlocked, std::nullopt},
    {"left Ctrl", PhysicalKey{scan::left_ctrl}, ctrl, unlocked, std::nullopt},
    {"right Ctrl", PhysicalKey{scan::left_ctrl, true}, ctrl, unlocked, std::nullopt},
    {"right Alt", PhysicalKey{scan::left_alt, true}, alt, unlocked, std::nullopt},
    {"Caps Lock", PhysicalKey{scan::caps_lock}, none, caps, std::nullopt},
    {"Num Lock", PhysicalKey{scan::num_lock}, none, num, std::nullopt},
    {"a Windows key", PhysicalKey{0x5B, true}, none, unlocked, std::nullopt},
    {"a scan code no key has", PhysicalKey{0x7F}, none, unlocked, std::nullopt},
};

TEST(Keyboard, EachKeyGivesThePcCode) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides become hex text, so a mismatch prints codes in the form the table uses, and a
    // missing code is compared like any other.
    EXPECT_EQ(hex(code_of(c.key, c.modifiers, c.locks)), hex(c.expected));
  }
}

// Each printable character comes from the key that types it, so a
// character a terminal sends and the same key pressed in a window give
// one code.
TEST(Keyboard, EveryPrintableCharacterComesFromTheKeyThatTypesIt) {
  // These are the 95 printable ASCII characters; 0x7F is left out because it is a control
  // character.
  for (int c = 0x20; c <= 0x7E; ++c) {
    SCOPED_TRACE(c);
    const std::optional<TypingKey> typing = key_typing(static_cast<char>(c));
    // An assertion that ends the test is needed here, because dereferencing an empty optional
    // below would be undefined behaviour.
    ASSERT_TRUE(typing.has_value());
    // Only Shift is passed on and the lock keys keep their default. For A this is the a key with
    // Shift, which gives 0x1E41.
    const std::optional<key::Code> pressed = code_of(typing->key, {.shift = typing->shifted});
    ASSERT_TRUE(pressed.has_value());
    EXPECT_EQ(key::character_of(*pressed), static_cast<char>(c));
    EXPECT_EQ(key::scan_of(*pressed), typing->key.scan);
    EXPECT_EQ(code_of_character(static_cast<char>(c)), *pressed);
  }
  // The loop takes the expected scan code from key_typing itself, so it cannot tell whether that
  // is the right key. Fixed codes tie two characters to known keys: 0x41 to 0x1E and 0x7C to 0x2B.
  EXPECT_EQ(code_of_character('A'), 0x1E41);
  EXPECT_EQ(code_of_character('|'), 0x2B7C) << "the main keyboard's backslash key, not the 102nd key";
}

TEST(Keyboard, KeypadKeysByMeaningAreTheKeypadsOwn) {
  // The digits and the point need Num Lock: without it the point key gives key::del. The empty
  // braces stand for no modifiers.
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::digit_0), {}, num), key::keypad_0);
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::digit_9), {}, num), key::keypad_9);
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::point), {}, num), key::keypad_point);
  // From here on modifiers and locks are left to their defaults, as these keys give their codes
  // without Num Lock.
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::enter)), key::keypad_enter);
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::divide)), key::keypad_divide);
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::times)), key::keypad_times);
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::minus)), key::keypad_minus);
  EXPECT_EQ(code_of(physical_key_of(KeypadKey::plus)), key::keypad_plus);
}

}  // namespace
}  // namespace console::keyboard
