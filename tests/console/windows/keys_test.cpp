// Windows console key events as the console delivers them (virtual key,
// scan code, character, control-key state) and the PC codes they give.
#include "console/windows/keys.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/key_code_text.hpp"
#include "tests/support/layout_cases.hpp"

namespace console::windows {
namespace {

namespace ck = control_key;

struct Case {
  const char* name;
  KeyEvent event;
  std::optional<key::Code> expected;
};

// Virtual-key codes as <windows.h> names them.
constexpr std::uint16_t vk_back = 0x08, vk_tab = 0x09, vk_clear = 0x0C, vk_return = 0x0D, vk_shift = 0x10,
                        vk_control = 0x11, vk_menu = 0x12, vk_capital = 0x14, vk_escape = 0x1B, vk_space = 0x20,
                        vk_home = 0x24, vk_up = 0x26, vk_delete = 0x2E, vk_2 = 0x32, vk_a = 0x41, vk_c = 0x43,
                        vk_q = 0x51, vk_z = 0x5A, vk_lwin = 0x5B, vk_numpad0 = 0x60, vk_numpad2 = 0x62,
                        vk_numpad3 = 0x63, vk_numpad5 = 0x65, vk_numpad6 = 0x66, vk_numpad8 = 0x68, vk_cancel = 0x03,
                        vk_multiply = 0x6A, vk_decimal = 0x6E, vk_divide = 0x6F, vk_f1 = 0x70, vk_f12 = 0x7B,
                        vk_packet = 0xE7;
constexpr std::uint16_t vk_right = 0x27, vk_insert = 0x2D, vk_add = 0x6B, vk_subtract = 0x6D, vk_oem_1 = 0xBA,
                        vk_oem_plus = 0xBB, vk_oem_comma = 0xBC, vk_oem_minus = 0xBD, vk_oem_period = 0xBE,
                        vk_oem_2 = 0xBF, vk_oem_6 = 0xDD, vk_oem_7 = 0xDE;

KeyEvent down(std::uint16_t vk, std::uint16_t scan, char16_t character, std::uint32_t state = 0) {
  return {.key_down = true, .virtual_key = vk, .scan_code = scan, .character = character, .control_state = state};
}

KeyEvent up(std::uint16_t vk, std::uint16_t scan, char16_t character, std::uint32_t state = 0) {
  KeyEvent event = down(vk, scan, character, state);
  event.key_down = false;
  return event;
}

using testing_keys::hex;

const std::vector<Case> cases = {
    // Typing keys: the US layout, Shift, Caps Lock, Ctrl and Alt.
    {"a", down(vk_a, 0x1E, u'a'), key::a},
    {"Shift-a", down(vk_a, 0x1E, u'A', ck::shift), 0x1E41},
    {"a with Caps Lock", down(vk_a, 0x1E, u'A', ck::caps_lock), 0x1E41},
    {"Ctrl-a", down(vk_a, 0x1E, 0x01, ck::left_ctrl), 0x1E01},
    {"Alt-a, which carries its character", down(vk_a, 0x1E, u'a', ck::left_alt), 0x1E00},
    {"right Alt-a on a US layout", down(vk_a, 0x1E, u'a', ck::right_alt), 0x1E00},
    {"Shift-2", down(vk_2, 0x03, u'@', ck::shift), 0x0340},
    {"Space", down(vk_space, 0x39, u' '), key::space},
    {"Ctrl-C, a key with processed input off", down(vk_c, 0x2E, 0x03, ck::right_ctrl), key::ctrl_c},
    // Keys with codes of their own.
    {"Esc", down(vk_escape, 0x01, 0x1B), key::esc},
    {"Esc without its character (wine's terminal bridge)", down(vk_escape, 0x01, 0), key::esc},
    {"Enter", down(vk_return, 0x1C, u'\r'), key::enter},
    {"Ctrl-Enter", down(vk_return, 0x1C, u'\n', ck::left_ctrl), key::ctrl_enter},
    {"Backspace", down(vk_back, 0x0E, 0x08), key::backspace},
    {"Shift-Tab", down(vk_tab, 0x0F, u'\t', ck::shift), 0x0F00},
    {"F1", down(vk_f1, 0x3B, 0), key::f1},
    {"F12", down(vk_f12, 0x58, 0), key::f12},
    // Grey keys are enhanced and ignore Num Lock.
    {"grey Up", down(vk_up, 0x48, 0, ck::enhanced_key | ck::num_lock), key::up},
    {"grey Delete", down(vk_delete, 0x53, 0, ck::enhanced_key), key::del},
    {"keypad Enter", down(vk_return, 0x1C, u'\r', ck::enhanced_key), key::keypad_enter},
    {"keypad divide", down(vk_divide, 0x35, u'/', ck::enhanced_key | ck::num_lock), key::keypad_divide},
    {"keypad times", down(vk_multiply, 0x37, u'*'), key::keypad_times},
    // The keypad by Num Lock, as Windows resolved it into the virtual key.
    {"keypad 8 with Num Lock", down(vk_numpad8, 0x48, u'8', ck::num_lock), 0x4838},
    {"keypad 8 without Num Lock", down(vk_up, 0x48, 0), key::up},
    {"Shift-keypad 8 with Num Lock: Shift lifted", down(vk_up, 0x48, 0, ck::num_lock), key::up},
    {"Shift-keypad 8 without Num Lock", down(vk_numpad8, 0x48, u'8', ck::shift), 0x4838},
    {"keypad 5 without Num Lock", down(vk_clear, 0x4C, 0), key::keypad_centre},
    {"keypad 5 with Num Lock", down(vk_numpad5, 0x4C, u'5', ck::num_lock), key::keypad_5},
    {"keypad point", down(vk_decimal, 0x53, u'.', ck::num_lock), key::keypad_point},
    {"Ctrl-keypad 7 without Num Lock", down(vk_home, 0x47, 0, ck::left_ctrl), 0x7700},
    // Alt with keypad digits gives nothing: the character of the number
    // comes with Alt's release (see the test of typing by number below).
    {"Alt-keypad 5", down(vk_numpad5, 0x4C, 0, ck::left_alt | ck::num_lock), std::nullopt},
    {"Alt released with A but no number typed", up(vk_menu, 0x38, u'A'), std::nullopt},
    // A character without a key is typed like any other.
    {"a character sent without a key", down(vk_packet, 0, u'x'), 0x2D78},
    {"a letter outside ASCII sent without a key", down(vk_packet, 0, u'\u0101'), key::foreign_character},
    // Other layouts: the character typed decides, whatever key typed it.
    {"z on a German layout", down(vk_z, 0x15, u'z'), 0x2C7A},
    {"AltGr-q typing @ on a German layout", down(vk_q, 0x10, u'@', ck::right_alt | ck::left_ctrl), 0x0340},
    {"e acute on a French layout's 2 key", down(vk_2, 0x03, u'\u00E9'), key::foreign_character},
    // Ctrl-Break, which wine delivers as a key: it ends the program as
    // Ctrl-C does.
    {"Ctrl-Break", down(vk_cancel, 0x46, 0x03, ck::left_ctrl | ck::enhanced_key), key::ctrl_c},
    {"Ctrl-Break released", up(vk_cancel, 0x46, 0x03, ck::left_ctrl | ck::enhanced_key), std::nullopt},
    // Events that give no key.
    {"a released", up(vk_a, 0x1E, u'a'), std::nullopt},
    {"Alt released alone", up(vk_menu, 0x38, 0), std::nullopt},
    {"Shift", down(vk_shift, 0x2A, 0, ck::shift), std::nullopt},
    {"right Ctrl", down(vk_control, 0x1D, 0, ck::right_ctrl | ck::enhanced_key), std::nullopt},
    {"Alt", down(vk_menu, 0x38, 0, ck::left_alt), std::nullopt},
    {"Caps Lock", down(vk_capital, 0x3A, 0, ck::caps_lock), std::nullopt},
    {"left Windows key", down(vk_lwin, 0x5B, 0, ck::enhanced_key), std::nullopt},
};

TEST(WindowsKeyEvent, EachEventGivesThePcCode) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(KeyTranslator().code_of(c.event)), hex(c.expected));
  }
}

struct Sequence {
  const char* name;
  std::vector<KeyEvent> events;
  std::vector<std::string> expected;  // the codes the events give, in order
};

// Characters typed by their number: Alt held, keypad digits, Alt released
// with the character. Only after digits does the release carry a key.
const std::vector<Sequence> sequences = {
    {"Alt-6-5 types A",
     {down(vk_menu, 0x38, 0, ck::left_alt), down(vk_numpad6, 0x4D, 0, ck::left_alt | ck::num_lock),
      down(vk_numpad5, 0x4C, 0, ck::left_alt | ck::num_lock), up(vk_menu, 0x38, u'A')},
     {"0x0041"}},
    {"Alt-0-2-3-3 types e acute, beyond ASCII",
     {down(vk_menu, 0x38, 0, ck::left_alt), down(vk_numpad0, 0x52, 0, ck::left_alt | ck::num_lock),
      down(vk_numpad2, 0x50, 0, ck::left_alt | ck::num_lock), down(vk_numpad3, 0x51, 0, ck::left_alt | ck::num_lock),
      down(vk_numpad3, 0x51, 0, ck::left_alt | ck::num_lock), up(vk_menu, 0x38, u'\u00E9')},
     {hex(key::foreign_character)}},
    {"digits by the keypad's navigation keys, Num Lock off",
     {down(vk_menu, 0x38, 0, ck::left_alt), down(vk_home, 0x47, 0, ck::left_alt), up(vk_menu, 0x38, u'\a')},
     {"0x0007"}},
    {"Alt let go before a: the character with the release is no key",
     {down(vk_menu, 0x38, 0, ck::left_alt), up(vk_menu, 0x38, u'a'), down(vk_a, 0x1E, u'a')},
     {hex(key::a)}},
    {"the number is over with Alt's release",
     {down(vk_menu, 0x38, 0, ck::left_alt), down(vk_numpad5, 0x4C, 0, ck::left_alt | ck::num_lock),
      up(vk_menu, 0x38, u'\u0005'), down(vk_menu, 0x38, 0, ck::left_alt), up(vk_menu, 0x38, u'x')},
     {"0x0005"}},
    {"the keypad's point is no digit",
     {down(vk_menu, 0x38, 0, ck::left_alt), down(vk_decimal, 0x53, 0, ck::left_alt | ck::num_lock),
      up(vk_menu, 0x38, u'.')},
     {}},
};

TEST(WindowsKeyEvent, OnlyANumberTypedWithAltGivesACharacterOnAltsRelease) {
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    KeyTranslator translator;
    std::vector<std::string> codes;
    for (const KeyEvent& event : s.events) {
      if (const std::optional<key::Code> code = translator.code_of(event)) codes.push_back(hex(code));
    }
    EXPECT_EQ(codes, s.expected);
  }
}

// ---------------------------------------------------------------------------
// The layout table (tests/support/layout_cases.hpp): each key press as the
// key event Windows gives for it with that layout.

// Virtual keys of the places whose virtual key does not follow from what
// they type: Windows names letters by the layout's letter and digits by
// their digit, the rest by place.
std::uint16_t virtual_key_of_place(std::string_view place, bool num_lock) {
  struct Named {
    std::string_view place;
    std::uint16_t vk;
  };
  static constexpr Named named[] = {
      {"Enter", vk_return},
      {"NumpadEnter", vk_return},
      {"Escape", vk_escape},
      {"Backspace", vk_back},
      {"Tab", vk_tab},
      {"Space", vk_space},
      {"F1", vk_f1},
      {"F12", vk_f12},
      {"ArrowUp", vk_up},
      {"ArrowRight", vk_right},
      {"Home", vk_home},
      {"Delete", vk_delete},
      {"NumpadAdd", vk_add},
      {"NumpadSubtract", vk_subtract},
      {"NumpadMultiply", vk_multiply},
      {"NumpadDivide", vk_divide},
      {"ShiftLeft", vk_shift},
      {"AltRight", vk_menu},
      {"Minus", vk_oem_minus},
      {"Equal", vk_oem_plus},
      {"Comma", vk_oem_comma},
      {"Period", vk_oem_period},
      {"Slash", vk_oem_2},
      {"Semicolon", vk_oem_1},
      {"Quote", vk_oem_7},
      {"BracketRight", vk_oem_6},
  };
  // The keypad's digits are numpad keys with Num Lock on, the grey keys'
  // with it off.
  static constexpr Named keypad_without_num_lock[] = {
      {"Numpad0", vk_insert}, {"Numpad5", vk_clear}, {"Numpad8", vk_up}, {"NumpadDecimal", vk_delete}};
  if (place.starts_with("Numpad") && place.size() == 7) {
    const auto digit = static_cast<std::uint16_t>(place.back() - '0');
    if (num_lock) return static_cast<std::uint16_t>(virtual_key::numpad_0 + digit);
  }
  if (place == "NumpadDecimal" && num_lock) return vk_decimal;
  for (const auto& list : {std::span<const Named>(named), std::span<const Named>(keypad_without_num_lock)}) {
    for (const Named& n : list) {
      if (n.place == place) return n.vk;
    }
  }
  if (place.starts_with("Digit")) return static_cast<std::uint16_t>(place.back());
  return 0;
}

// Letters by the layout's Latin letter; a layout without one at the place
// (Russian) keeps the US letter of the place, as Windows does. (A sign at
// a letter's place, as on Dvorak, keeps the letter here too: the
// translation does not look at the virtual key of a character key.)
std::uint16_t virtual_key_of(const layout_cases::Case& row) {
  const char32_t c = layout_cases::code_point(row);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(c);
  if (row.place.starts_with("Key")) return static_cast<std::uint16_t>(row.place.back());
  return virtual_key_of_place(row.place, row.held.num_lock);
}

// The character Windows puts in a key event: what the key types (a control
// character with Ctrl); for Enter, Esc, Backspace and Tab their control
// characters.
char16_t character_of(const layout_cases::Case& row) {
  const bool ctrl = row.held.ctrl;
  if (row.place == "Enter" || row.place == "NumpadEnter") return ctrl ? u'\n' : u'\r';
  if (row.place == "Escape") return 0x1B;
  if (row.place == "Backspace") return ctrl ? 0x7F : 0x08;
  if (row.place == "Tab") return u'\t';
  if (ctrl && !row.character.empty()) return static_cast<char16_t>(layout_cases::control_character(row));
  return static_cast<char16_t>(layout_cases::code_point(row));
}

// Windows reports AltGr in its own form, right Alt with left Ctrl, whichever
// form the row gives.
std::uint32_t control_state_of(const layout_cases::Case& row) {
  const layout_cases::Held& held = row.held;
  std::uint32_t state = 0;
  if (held.shift) state |= ck::shift;
  if (held.ctrl) state |= ck::left_ctrl;
  if (held.alt) state |= ck::left_alt;
  if (held.alt_gr != layout_cases::AltGr::none) state |= ck::right_alt | ck::left_ctrl;
  if (held.caps_lock) state |= ck::caps_lock;
  if (held.num_lock) state |= ck::num_lock;
  if (layout_cases::place_key(row).extended) state |= ck::enhanced_key;
  return state;
}

KeyEvent event_of(const layout_cases::Case& row) {
  return down(virtual_key_of(row), layout_cases::place_key(row).scan, character_of(row), control_state_of(row));
}

TEST(WindowsKeyEvent, EachKeyPressOfTheLayoutTableGivesItsCode) {
  for (const layout_cases::Case& row : layout_cases::cases()) {
    SCOPED_TRACE(layout_cases::describe(row));
    EXPECT_EQ(hex(KeyTranslator().code_of(event_of(row))), hex(row.code));
  }
}

// Wine gives a key whose character its own guess at the layout cannot
// place a scan code from 0x60 up (French Shift-2, 7, 9 and 0, é, ö, the
// Russian letters); Brazilian and Japanese keyboards have such keys too.
// The character the key typed decides all the same.
TEST(WindowsKeyEvent, ACharacterKeyWithAScanCodeBeyondThePcKeysGivesItsCode) {
  constexpr std::uint16_t first_unplaced_scan = 0x60;
  int checked = 0;
  for (const layout_cases::Case& row : layout_cases::cases()) {
    if (!keyboard::types_character(layout_cases::place_key(row)) || row.character.empty()) continue;
    SCOPED_TRACE(layout_cases::describe(row));
    KeyEvent event = event_of(row);
    event.scan_code = static_cast<std::uint16_t>(first_unplaced_scan + checked % 0x20);
    EXPECT_EQ(hex(KeyTranslator().code_of(event)), hex(row.code));
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace console::windows
