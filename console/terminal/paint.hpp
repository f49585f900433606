#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/core/notice.hpp"
#include "console/core/screen.hpp"
#include "console/core/shown.hpp"

namespace console::terminal {

// What the renderer may rely on in the terminal, as its description says.
struct RendererOptions {
  // Erasing (ED, ECH) fills with the current background colour (terminfo's
  // bce). Where it does not, blanks are written as blanks.
  bool erase_fills_background = true;
  // The terminal moves to a column by CHA (terminfo's hpa). Where it does
  // not, the cursor reaches a column by CUP, CUF/CUB, BS or CR.
  bool moves_to_column = true;
  // The bright foregrounds are bold with the base colour, for terminals of
  // 8 colours (colors#8), which show bold bright; elsewhere SGR 90-97.
  bool bright_by_bold = false;
};

// More than any frame and the release after it can take, the worst being
// every cell in colours of its own: room kept ahead for the last frame,
// so that drawing it allocates nothing.
inline constexpr std::size_t frame_bytes_bound = 64 * 1024;

// Turns the screen model into the bytes that show it on a terminal that
// understands the usual ANSI sequences and 16-colour SGR. It remembers what
// the terminal shows, so each frame sends only the cells that changed, skips
// colour codes that would not change anything, and moves the cursor by the
// shortest sequence. Pure: nothing here touches a file descriptor.
class Renderer {
 public:
  // The cursor's column and row while its place is not known.
  static constexpr int unknown_position = 0;

  explicit Renderer(RendererOptions options = {}) : options_(options) {}

  // Appends to `out` what brings the terminal to `screen`: the 80x25 screen
  // at the top-left of a terminal at least that large, or a short notice on
  // a smaller one. Beyond the screen the terminal is cleared, to the
  // screen's background where erasing fills in colour, else to its own.
  // What is sent never depends on how large the terminal is.
  void render(const Screen& screen, ConsoleSize size, std::string& out);

  // Appends the notice for a terminal of `size`, too small for the screen,
  // in place of whatever it shows.
  void show_notice(ConsoleSize size, std::string& out);

  // Forgets what the terminal shows (after a resize, or when another
  // program had the terminal): the next frame repaints everything.
  void invalidate() { state_ = State::unknown; }

  // Appends what leaves the last frame in place and the terminal's colours
  // and cursor ready for the shell: default colours, the cursor at the start
  // of the row below the program's screen. Nothing once already released.
  void release(std::string& out);

 private:
  enum class State { unknown, notice, screen };

  enum class RowUpdate { done, erased_to_end };

  void repaint_from_blank(const Screen& screen, std::string& out);
  int blank_tail_start(const Screen& screen) const;
  RowUpdate update_row(const Screen& screen, int row, int blank_tail, std::string& out);
  bool try_erase_to_end(const Screen& screen, int column, int row, std::string& out);
  int try_erase_blank_run(const Screen& screen, int column, int row, std::string& out);
  void set_background(Colours blank, std::string& out);
  bool cheaper_to_rewrite(const Screen& screen, int row, int from, int to, std::size_t move_cost) const;
  void write_cell(const Cell& cell, std::string& out);
  void set_colours(Colours wanted, std::string& out);
  void set_colours_by_bold(Colours wanted, bool fg_changes, bool bg_changes, std::string& out);
  void move_to(int column, int row, std::string& out);

  RendererOptions options_;
  ShownCells shown_{ShownCells::Likeness::by_look};
  std::uint64_t shown_mark_ = 0;  // the screen's cells_mark() the terminal shows, while state_ is screen
  State state_ = State::unknown;
  ConsoleSize size_;
  int outside_bg_ = 0;  // the background beyond the 80x25 screen
  bool colours_known_ = false;
  Colours pen_;
  int cursor_x_ = unknown_position;
  int cursor_y_ = unknown_position;
};

}  // namespace console::terminal
