// The browser page's parts: which PC key each KeyboardEvent.code names,
// and the screen painted as VGA pixels.
#include <gtest/gtest.h>

#include <string>

#include "console/core/keyboard.hpp"
#include "console/web/keys.hpp"
#include "console/web/paint.hpp"

namespace console::web {
namespace {

using keyboard::PhysicalKey;

// Every key that types a character is named where the US layout has it.
TEST(PhysicalKeys, TypingKeysAreWhereTheUsLayoutHasThem) {
  struct Named {
    std::string code;
    char types;
  };
  std::vector<Named> named;
  for (char c = 'a'; c <= 'z'; ++c) named.push_back({std::string("Key") + static_cast<char>(c - 'a' + 'A'), c});
  for (char c = '0'; c <= '9'; ++c) named.push_back({std::string("Digit") + c, c});
  const std::vector<Named> punctuation = {{"Minus", '-'},        {"Equal", '='},      {"BracketLeft", '['},
                                          {"BracketRight", ']'}, {"Semicolon", ';'},  {"Quote", '\''},
                                          {"Backquote", '`'},    {"Backslash", '\\'}, {"Comma", ','},
                                          {"Period", '.'},       {"Slash", '/'},      {"Space", ' '}};
  named.insert(named.end(), punctuation.begin(), punctuation.end());
  for (const Named& key : named) {
    const auto typing = keyboard::key_typing(key.types);
    ASSERT_TRUE(typing) << key.types;
    EXPECT_EQ(physical_key_of_code(key.code), typing->key) << key.code;
  }
}

TEST(PhysicalKeys, KeypadAndGreyKeysAreTellApart) {
  using keyboard::KeypadKey;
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
  for (const auto& [code, key] : cases) EXPECT_EQ(physical_key_of_code(code), key) << code;
}

TEST(PhysicalKeys, KeysAPcLacksNameNothing) {
  for (const char* code : {"", "MetaLeft", "OSLeft", "ContextMenu", "AudioVolumeUp", "keya", "KeyA ", "F13"})
    EXPECT_EQ(physical_key_of_code(code), std::nullopt) << '"' << code << '"';
}

// Through the model, the names give the codes the program acts on.
TEST(PhysicalKeys, NamesGiveTheProgramsKeys) {
  const auto code = [](const char* name, keyboard::Modifiers held = {}, keyboard::Locks set = {}) {
    return keyboard::code_of(*physical_key_of_code(name), held, set);
  };
  EXPECT_EQ(code("KeyA"), key::a);
  EXPECT_EQ(code("KeyE"), key::e);
  EXPECT_EQ(code("KeyA", {.shift = true}), 0x1E41);
  EXPECT_EQ(code("Escape"), key::esc);
  EXPECT_EQ(code("Enter"), key::enter);
  EXPECT_EQ(code("NumpadEnter"), key::keypad_enter);
  EXPECT_EQ(code("Numpad5", {}, {.num = true}), key::keypad_5);
  EXPECT_EQ(code("Numpad5"), key::keypad_centre);
  EXPECT_EQ(code("Backspace"), key::backspace);
}

class FrameTest : public ::testing::Test {
 protected:
  // The pixel at (x, y) of cell (column, row), counted from 0 inside it.
  std::uint32_t cell_pixel(int column, int row, int x, int y) const {
    return frame.pixel((column - 1) * glyph_width + x, (row - 1) * glyph_height + y);
  }
  void put(int column, int row, char ch, int fg, int bg) {
    screen.gotoxy(column, row);
    screen.textcolor(fg);
    screen.textbackground(bg);
    screen.write_direct(std::string(1, ch));
  }
  Screen screen;
  Frame frame;
};

TEST_F(FrameTest, TheFirstPaintCoversTheScreenAndAnUnchangedOneNothing) {
  EXPECT_EQ(frame.paint(screen), (Rect{0, 0, frame_width, frame_height}));
  EXPECT_TRUE(frame.paint(screen).empty());
}

TEST_F(FrameTest, OnlyChangedCellsArePaintedAgain) {
  frame.paint(screen);
  put(3, 2, 'x', white, blue);
  EXPECT_EQ(frame.paint(screen), (Rect{2 * glyph_width, 1 * glyph_height, glyph_width, glyph_height}));
  put(10, 5, 'y', white, blue);
  put(5, 4, 'z', white, blue);
  EXPECT_EQ(frame.paint(screen), (Rect{4 * glyph_width, 3 * glyph_height, 6 * glyph_width, 2 * glyph_height}));
}

// The full block (0xDB in code page 437) is all foreground, a blank all
// background, in each of the 16 VGA colours.
TEST_F(FrameTest, CellsShowThePaletteAndTheFontInCodePage437Order) {
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    put(colour + 1, 1, '\xDB', colour, (colour + 1) % 8);
    put(colour + 1, 2, ' ', white, colour % 8);
  }
  frame.paint(screen);
  for (int colour = 0; colour < 16; ++colour) {
    for (int y = 0; y < glyph_height; ++y) {
      for (int x = 0; x < glyph_width; ++x) {
        ASSERT_EQ(cell_pixel(colour + 1, 1, x, y), expected[colour]) << colour << " at " << x << "," << y;
        ASSERT_EQ(cell_pixel(colour + 1, 2, x, y), expected[colour % 8]) << colour;
      }
    }
  }
}

// A letter sets some pixels, not all: the glyph's bits, not a box.
TEST_F(FrameTest, LettersAreDrawnFromTheirGlyphs) {
  put(1, 1, 'A', yellow, black);
  frame.paint(screen);
  int lit = 0;
  for (int y = 0; y < glyph_height; ++y) {
    for (int x = 0; x < glyph_width; ++x) {
      const std::uint32_t pixel = cell_pixel(1, 1, x, y);
      ASSERT_TRUE(pixel == 0xFFFF55 || pixel == 0x000000) << std::hex << pixel;
      lit += pixel == 0xFFFF55;
      const bool bit = (pc_font['A' * glyph_height + y] & (0x80 >> x)) != 0;
      EXPECT_EQ(pixel == 0xFFFF55, bit) << x << "," << y;
    }
  }
  EXPECT_GT(lit, 10);
  EXPECT_LT(lit, glyph_width * glyph_height / 2);
}

}  // namespace
}  // namespace console::web
