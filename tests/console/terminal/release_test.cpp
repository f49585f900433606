// Where the renderer leaves the cursor for the shell at the end, on a
// terminal exactly the screen's size: below the last row holding text, so
// that no row of the last screen scrolls out of view, unless that last row
// is the screen's own.
#include <gtest/gtest.h>

#include <string>

#include "console/terminal/paint.hpp"
#include "tests/support/vt_emulator.hpp"

namespace console::terminal {
namespace {

TEST(RendererRelease, OnAScreenSizedTerminalNoRowScrollsOutUnlessTheLastHoldsText) {
  struct Case {
    const char* name;
    int text_row;  // the last row written on; 0 for none
    int cursor_row;
    int scrolls;
  };
  const Case cases[] = {
      {"a blank screen", 0, 1, 0},
      {"text on the first row only", 1, 2, 0},
      {"a formula's screen ending on row 15", 15, 16, 0},
      {"text on the row before the last", 24, 25, 0},
      {"text on the last row", 25, 25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.clrscr();
    if (c.text_row > 0) {
      screen.gotoxy(3, c.text_row);
      screen.write_direct("Press escape to exit");
    }
    screen.gotoxy(1, 1);
    Renderer renderer;
    testing_vt::VtEmulator vt(columns, rows);
    std::string bytes;
    renderer.render(screen, {columns, rows}, bytes);
    renderer.release(bytes);
    vt.feed(bytes);
    EXPECT_EQ(vt.cursor_column(), 1);
    EXPECT_EQ(vt.cursor_row(), c.cursor_row);
    EXPECT_EQ(vt.scrolls(), c.scrolls);
    if (c.text_row > 0) {
      EXPECT_EQ(vt.row_text(c.text_row - c.scrolls).substr(2, 20), "Press escape to exit");
    }
  }
}

}  // namespace
}  // namespace console::terminal
