#pragma once

#include <cstdint>
#include <optional>

#include "console/core/keys.hpp"

// A Windows console key event (KEY_EVENT_RECORD) as plain data, and the PC
// key code it gives. Kept free of <windows.h> so the translation is tested
// on every build, not only where the Windows console exists.
namespace console::windows {

// The bits of KEY_EVENT_RECORD::dwControlKeyState, with Windows' values
// (the backend checks them against <windows.h>).
namespace control_key {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t num_lock = 0x0020;
inline constexpr std::uint32_t scroll_lock = 0x0040;
inline constexpr std::uint32_t caps_lock = 0x0080;
inline constexpr std::uint32_t enhanced_key = 0x0100;
}  // namespace control_key

// The virtual-key codes the translation looks at.
namespace virtual_key {
inline constexpr std::uint16_t cancel = 0x03;    // Break, the Pause key with Ctrl
inline constexpr std::uint16_t menu = 0x12;      // Alt
inline constexpr std::uint16_t numpad_0 = 0x60;  // the keypad's digits 0..9 follow in order
inline constexpr std::uint16_t numpad_9 = 0x69;
inline constexpr std::uint16_t decimal = 0x6E;  // the keypad's point
}  // namespace virtual_key

struct KeyEvent {
  bool key_down = true;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  char16_t character = 0;
  std::uint32_t control_state = 0;
};

// Turns the console's key events into the codes the PC puts in its
// keyboard buffer, by the shared PC keyboard model. What a key of the main
// keyboard types decides its code, whatever the layout: a printable ASCII
// character gives the code of the US key that types it, with Ctrl the
// control character's key, another character a foreign character. The
// other keys (Enter, Esc, the grey keys, the keypad...) go by their place.
//
// It remembers one thing between events: whether keypad digits were typed
// with Alt held, since only then does the character that comes with Alt's
// release stand for the number typed.
class KeyTranslator {
 public:
  // The code for `event`; nothing for key releases (but Alt's after a
  // number) and for keys that give no code on their own (Shift, Ctrl, Alt,
  // the lock keys, the Windows keys). Ctrl-Break, which wine delivers as a
  // key rather than as a control event, gives Ctrl-C's code: both end the
  // program.
  std::optional<key::Code> code_of(const KeyEvent& event);

 private:
  std::optional<key::Code> released(const KeyEvent& event);

  bool number_typed_with_alt_ = false;
};

}  // namespace console::windows
