#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/core/backend.hpp"
#include "console/core/notice.hpp"
#include "console/windows/keys.hpp"
#include "console/windows/paint.hpp"

namespace console::windows {

// The console on the Windows console API: key events translated into PC
// key codes by the PC keyboard model, the screen written cell by cell into
// the console's buffer at the top-left of its visible window (the
// console's attribute byte is the PC attribute), the tone by Beep. While
// the program runs the console is titled "progresija".
//
// While the window is too small for the screen, a notice asks for more
// room and the program waits: keys typed meanwhile stay in the buffer and
// are handled once the screen is shown again.
//
// Where the program waits, a resize repaints; Ctrl-C, Ctrl-Break and
// closing the console window end the program by Quit. At the end the
// console gets back its modes, colours, title and buffer size as found.
class WindowsConsole final : public Backend {
 public:
  // Takes over the console that standard input and output belong to.
  // Throws NoConsole when either is not a console.
  WindowsConsole();
  // Gives the console back as it was found, if finish() has not.
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  Colours start_colours() const override { return start_colours_; }
  void poll_keys(const Screen& screen, KeyBuffer& keys) override;
  void wait_for_key(const Screen& screen, KeyBuffer& keys) override;
  void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) override;
  void sound(unsigned hz) override { tone_hz_ = hz; }
  void nosound() override { tone_hz_ = 0; }
  // Shows `screen` one last time, puts the cursor on the row below it in
  // the console's own colours, and gives the console back.
  void finish(const Screen& screen) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Where the screen goes: the visible window of the console's buffer.
  struct View {
    COORD origin{0, 0};
    ConsoleSize size;
    COORD buffer{0, 0};
    friend bool operator==(const View& a, const View& b) {
      return a.origin.X == b.origin.X && a.origin.Y == b.origin.Y && a.size == b.size && a.buffer.X == b.buffer.X &&
             a.buffer.Y == b.buffer.Y;
    }
  };

  void take_over();
  void give_back();
  void give_buffer_size_back();
  bool screen_shown() const { return fits_screen(view_.size); }
  void wait_until_shown(KeyBuffer& keys);
  void present(const Screen& screen);
  void show_last_frame(const Screen& screen);
  void repaint_whole(const Screen& screen);
  void write_changed_cells(const Screen& screen);
  void write_run(const RowPaint& run);
  void show_notice();
  void fill_view(WORD attribute);
  void fill_area(COORD origin, ConsoleSize size, WORD attribute);
  View read_view() const;
  // Waits for console input, the end of the program being asked for, or
  // `timeout`, and takes the keys that have arrived.
  void wait_once(KeyBuffer& keys, DWORD timeout);
  void read_input(KeyBuffer& keys);
  void take_key(const KEY_EVENT_RECORD& event, KeyBuffer& keys);
  void quit_if_asked() const;

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  DWORD original_input_mode_ = 0;
  CONSOLE_SCREEN_BUFFER_INFO original_{};
  bool buffer_enlarged_ = false;  // made large enough for the screen
  std::optional<std::wstring> original_title_;
  Colours start_colours_;
  bool taken_ = false;
  bool finished_ = false;
  bool lost_ = false;  // a write to the console failed: it has gone away

  enum class Shown { nothing, notice, screen };
  Shown shown_kind_ = Shown::nothing;
  View view_;
  std::optional<COORD> screen_drawn_at_;  // where the screen is in the buffer
  Painter painter_;
  const Screen* last_screen_ = nullptr;
  unsigned tone_hz_ = 0;  // sounds during the next sleep_for
  KeyTranslator key_translator_;
};

}  // namespace console::windows
