#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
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
// Where the program waits, a resize asks for a repaint; Ctrl-C and
// Ctrl-Break (keys, or control events) and closing the console window end
// the program. At the end the
// console gets back its modes, colours, title and buffer size as found.
class ConsoleBackend final : public Backend {
 public:
  // Takes over the console that standard input and output belong to.
  // Throws NoConsole when either is not a console.
  ConsoleBackend();
  // Gives the console back as it was found, if finish() has not.
  ~ConsoleBackend() override;
  ConsoleBackend(const ConsoleBackend&) = delete;
  ConsoleBackend& operator=(const ConsoleBackend&) = delete;

  Colours start_colours() const override { return start_colours_; }
  bool screen_fits() override;
  void present(const Screen& screen, bool whole) override;
  void show_notice() override;
  Woken wait(Clock::time_point deadline, KeyBuffer& keys) override;
  bool attention_pending() const override;
  void start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) override;
  void stop_tone() override {}
  // Shows `screen` one last time, puts the cursor on the row below it in
  // the console's own colours, and gives the console back.
  void finish(const Screen& screen) override;

 private:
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
  void show_last_frame(const Screen& screen);
  void repaint_whole(const Screen& screen);
  void write_changed_cells(const Screen& screen);
  void write_run(const RowPaint& run);
  void fill_view(WORD attribute);
  void fill_area(COORD origin, ConsoleSize size, WORD attribute);
  View read_view() const;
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

  View view_;
  std::optional<COORD> screen_drawn_at_;  // where the screen is in the buffer
  bool repaint_ = false;                  // the console no longer shows the last frame
  Painter painter_;
  std::uint64_t painted_mark_ = 0;  // the cells_mark() of the screen the console shows
  KeyTranslator key_translator_;
};

}  // namespace console::windows
