// Windows console key events as the console delivers them (virtual key,
// scan code, character, control-key state) and the PC codes they give.
#include "console/windows/keys.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/key_code_text.hpp"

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
                        vk_q = 0x51, vk_z = 0x5A, vk_lwin = 0x5B, vk_numpad5 = 0x65, vk_numpad8 = 0x68,
                        vk_multiply = 0x6A, vk_decimal = 0x6E, vk_divide = 0x6F, vk_f1 = 0x70, vk_f12 = 0x7B,
                        vk_packet = 0xE7;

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
    // Characters typed by number: Alt with keypad digits gives nothing until
    // Alt is released with the character.
    {"Alt-keypad 5", down(vk_numpad5, 0x4C, 0, ck::left_alt | ck::num_lock), std::nullopt},
    {"Alt released with A", up(vk_menu, 0x38, u'A'), 0x0041},
    {"Alt released with e acute", up(vk_menu, 0x38, u'\u00E9'), key::foreign_character},
    {"a character sent without a key", down(vk_packet, 0, u'x'), 0x0078},
    {"a letter outside ASCII sent without a key", down(vk_packet, 0, u'\u0101'), key::foreign_character},
    // Other layouts decide the character; the key keeps its scan code.
    {"z on a German layout", down(vk_z, 0x15, u'z'), 0x157A},
    {"AltGr-q typing @ on a German layout", down(vk_q, 0x10, u'@', ck::right_alt | ck::left_ctrl), 0x1040},
    {"e acute on a French layout's 2 key", down(vk_2, 0x03, u'\u00E9'), key::foreign_character},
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
    EXPECT_EQ(hex(code_of(c.event)), hex(c.expected));
  }
}

}  // namespace
}  // namespace console::windows
