// The renderer's frames, checked by what they show on an emulated terminal
// and by how few bytes they need.
#include "console/terminal/paint.hpp"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/vt_emulator.hpp"

namespace console::terminal {
namespace {

using testing_vt::VtEmulator;

constexpr int pc_to_sgr_fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int pc_to_sgr_bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// Where the emulated terminal differs from `screen` at its top-left, or
// from blanks on `outside_bg` (an SGR code) beyond it; empty when it shows it.
// Beyond the screen a terminal whose erasing does not fill in colour keeps
// its own background, 49.
std::string difference(const VtEmulator& vt, const Screen& screen, ConsoleSize size, int outside_bg = 40) {
  if (!vt.unknown().empty()) return "unknown sequence " + vt.unknown().front();
  for (int row = 1; row <= size.rows; ++row) {
    for (int column = 1; column <= size.columns; ++column) {
      const testing_vt::VtCell& shown = vt.cell(column, row);
      bool same;
      if (column > columns || row > rows) {
        same = shown.glyph == U' ' && shown.bg == outside_bg;
      } else {
        const Cell& cell = screen.cell(column, row);
        same = shown.bg == pc_to_sgr_bg[cell.colours.bg] &&
               (cell.ch == ' '
                    ? shown.glyph == U' '
                    : shown.glyph == static_cast<unsigned char>(cell.ch) && shown.fg == pc_to_sgr_fg[cell.colours.fg]);
      }
      if (!same) return "cell at column " + std::to_string(column) + ", row " + std::to_string(row);
    }
  }
  if (vt.cursor_column() != screen.cursor_column() || vt.cursor_row() != screen.cursor_row()) return "cursor";
  return "";
}

void expect_shows(const VtEmulator& vt, const Screen& screen, ConsoleSize size) {
  EXPECT_EQ(difference(vt, screen, size), "");
}

Screen menu_like_screen() {
  Screen screen;
  screen.clrscr();
  screen.gotoxy(35, 1);
  screen.write_stream("Izvelieties formulu!");
  screen.gotoxy(2, 5);
  screen.write_stream(" Press A key     -    Sn = ( A1 + An ) : 2 * n ");
  screen.gotoxy(1, 12);
  return screen;
}

// Random edits of every kind the program makes: both writers, colours,
// clearing, cursor moves and scrolling.
void random_edit(Screen& screen, std::mt19937& random) {
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  switch (pick(0, 6)) {
    case 0: screen.textcolor(pick(0, 15)); break;
    case 1: screen.textbackground(pick(0, 7)); break;
    case 2: screen.gotoxy(pick(1, 80), pick(1, 25)); break;
    case 3: screen.write_stream(std::string(pick(1, 30), static_cast<char>(pick('!', '~')))); break;
    case 4: screen.write_direct(std::string(pick(1, 90), static_cast<char>(pick('!', '~'))) + "\n"); break;
    case 5: screen.write_stream("  ab  cd   e\n"); break;
    case 6:
      if (pick(0, 9) == 0) screen.clrscr();
      break;
  }
}

TEST(Renderer, EveryFrameShowsTheScreenExactly) {
  for (const bool bce : {true, false})
    for (ConsoleSize size : {ConsoleSize{80, 25}, ConsoleSize{100, 40}, ConsoleSize{80, 30}, ConsoleSize{81, 25}}) {
      SCOPED_TRACE(::testing::Message() << size.columns << "x" << size.rows
                                        << (bce ? " erasing in colour" : " erasing in the default colours"));
      std::mt19937 random(20261222);
      VtEmulator vt(size.columns, size.rows, bce);
      vt.feed("\x1b[44mstale text\x1b[0m");
      Renderer renderer({.erase_fills_background = bce});
      Screen screen = menu_like_screen();
      for (int frame = 0; frame < 300; ++frame) {
        for (int edit = random() % 6; edit >= 0; --edit) random_edit(screen, random);
        std::string bytes;
        renderer.render(screen, size, bytes);
        vt.feed(bytes);
        const std::string wrong = difference(vt, screen, size, bce ? 40 : 49);
        ASSERT_EQ(wrong, "") << "frame " << frame;
      }
      EXPECT_EQ(vt.scrolls(), 0);
    }
}

TEST(Renderer, AnUnchangedScreenSendsNothing) {
  Renderer renderer;
  const Screen screen = menu_like_screen();
  std::string first, second;
  renderer.render(screen, {80, 25}, first);
  renderer.render(screen, {80, 25}, second);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(second, "");
}

// Each frame is compared with the one before it, so a change taken back is
// sent back, in a row or just in the cursor's place, and the frames between
// that change nothing send nothing.
TEST(Renderer, AChangeTakenBackIsSentBack) {
  Renderer renderer;
  VtEmulator vt(80, 25);
  Screen screen = menu_like_screen();
  const Screen before = screen;
  const auto show = [&](const Screen& frame) {
    std::string bytes;
    renderer.render(frame, {80, 25}, bytes);
    vt.feed(bytes);
    return bytes;
  };
  show(screen);
  screen.gotoxy(3, 5);
  screen.write_stream("x");
  EXPECT_NE(show(screen), "");
  EXPECT_EQ(show(screen), "");
  EXPECT_NE(show(before), "");
  expect_shows(vt, before, {80, 25});
  screen = before;
  screen.gotoxy(9, 20);
  EXPECT_EQ(show(screen), "\x1b[20;9H");
  EXPECT_NE(show(before), "");
  expect_shows(vt, before, {80, 25});
}

TEST(Renderer, AColourChangeSendsOnlyTheRecolouredCells) {
  Renderer renderer;
  Screen screen = menu_like_screen();
  std::string bytes;
  renderer.render(screen, {80, 25}, bytes);
  // Clearing in other foreground colours changes no visible blank, and
  // writing the title again in light blue changes only its cells.
  screen.textcolor(yellow);
  screen.clrscr();
  screen.textcolor(light_gray);
  screen.gotoxy(2, 5);
  screen.write_direct(" Press A key     -    Sn = ( A1 + An ) : 2 * n ");
  screen.gotoxy(35, 1);
  screen.textcolor(light_blue);
  screen.write_direct("Izvelieties formulu!");
  screen.gotoxy(1, 12);
  bytes.clear();
  renderer.render(screen, {80, 25}, bytes);
  EXPECT_EQ(bytes.find("Press"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\x1b[94mIzvelieties formulu!"), std::string::npos) << bytes;
  EXPECT_LE(bytes.size(), 40u) << bytes;
}

// Clearing a written screen and starting a new one (a formula screen after
// the menu) erases with a few sequences instead of writing blanks over the
// old text; where blanks beyond the screen would change colour, only runs
// within the screen are erased.
TEST(Renderer, ClearedTextIsErasedNotOverwritten) {
  struct Case {
    ConsoleSize size;
    int background;  // PC colour of the cleared screen
    std::size_t most_bytes;
  };
  for (const Case& c : {Case{{80, 25}, 0, 60}, Case{{100, 40}, 0, 60}, Case{{100, 40}, 1, 250}}) {
    SCOPED_TRACE(::testing::Message() << c.size.columns << "x" << c.size.rows << " on " << c.background);
    Renderer renderer;
    VtEmulator vt(c.size.columns, c.size.rows);
    Screen screen = menu_like_screen();
    std::string bytes;
    renderer.render(screen, c.size, bytes);
    screen.textbackground(c.background);
    screen.clrscr();
    screen.write_stream("          Formula -  Sn = ( A1 + An ) : 2 * n\n\n");
    vt.feed(bytes);
    bytes.clear();
    renderer.render(screen, c.size, bytes);
    vt.feed(bytes);
    expect_shows(vt, screen, c.size);
    EXPECT_EQ(bytes.find("  Press"), std::string::npos) << "blanks written over old text: " << bytes;
    EXPECT_LE(bytes.size(), c.most_bytes) << bytes;
  }
}

TEST(Renderer, ColoursFollowThePcPalette) {
  Screen screen;
  for (int fg = 0; fg < 16; ++fg) {
    screen.textcolor(fg);
    screen.textbackground(fg % 8);
    screen.write_direct("#");
  }
  Renderer renderer;
  VtEmulator vt(80, 25);
  std::string bytes;
  renderer.render(screen, {80, 25}, bytes);
  vt.feed(bytes);
  for (int fg = 0; fg < 16; ++fg) {
    EXPECT_EQ(vt.cell(fg + 1, 1).fg, pc_to_sgr_fg[fg]) << fg;
    EXPECT_EQ(vt.cell(fg + 1, 1).bg, pc_to_sgr_bg[fg % 8]) << fg;
  }
}

TEST(Renderer, BytesOutsidePrintableAsciiShowAsPcGlyphs) {
  Screen screen;
  screen.write_stream(std::string("\x01\xB0\xDB\x7F\xE3\x00", 6));
  Renderer renderer;
  VtEmulator vt(80, 25);
  std::string bytes;
  renderer.render(screen, {80, 25}, bytes);
  vt.feed(bytes);
  EXPECT_TRUE(vt.unknown().empty());
  const char32_t expected[] = {U'\u263A', U'\u2591', U'\u2588', U'\u2302', U'\u03C0', U' '};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(vt.cell(k + 1, 1).glyph, expected[k]) << k;
}

TEST(Renderer, ASmallTerminalGetsANoticeAndTheScreenReturnsWhenItGrows) {
  Renderer renderer;
  const Screen screen = menu_like_screen();
  VtEmulator small(60, 20);
  std::string bytes;
  renderer.render(screen, {60, 20}, bytes);
  small.feed(bytes);
  EXPECT_EQ(small.row_text(1).substr(0, 45), "progresija needs a terminal of 80x25 or more.");
  EXPECT_EQ(small.row_text(2).substr(0, 20), "This one is 60x20.  ");
  bytes.clear();
  renderer.render(screen, {60, 20}, bytes);
  EXPECT_EQ(bytes, "") << "the notice is not sent again while nothing changed";

  VtEmulator grown(80, 25);
  grown.feed("garbage left by the resize");
  bytes.clear();
  renderer.render(screen, {80, 25}, bytes);
  grown.feed(bytes);
  expect_shows(grown, screen, {80, 25});
}

TEST(Renderer, ReleaseLeavesTheFrameAndPutsTheCursorBelowIt) {
  for (int terminal_rows : {25, 40}) {
    SCOPED_TRACE(terminal_rows);
    Renderer renderer;
    const Screen screen = menu_like_screen();
    VtEmulator vt(80, terminal_rows);
    std::string bytes;
    renderer.render(screen, {80, terminal_rows}, bytes);
    renderer.release(bytes);
    vt.feed(bytes);
    EXPECT_EQ(vt.cursor_column(), 1);
    // Where there is no row below the screen, the row below its last text.
    EXPECT_EQ(vt.cursor_row(), terminal_rows == 25 ? 6 : 26);
    EXPECT_EQ(vt.scrolls(), 0);
    // The frame is intact, every row of it in view.
    EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
    EXPECT_EQ(vt.row_text(5).substr(2, 11), "Press A key");
  }
}

TEST(Renderer, InvalidateRepaintsEverything) {
  Renderer renderer;
  const Screen screen = menu_like_screen();
  std::string bytes;
  renderer.render(screen, {80, 25}, bytes);
  renderer.invalidate();
  VtEmulator vt(80, 25);
  vt.feed("stale text another program left");
  bytes.clear();
  renderer.render(screen, {80, 25}, bytes);
  vt.feed(bytes);
  expect_shows(vt, screen, {80, 25});
}

// Where erasing shows the terminal's own background, blanks are written
// as blanks: every cell once in the first frame, and afterwards only the
// cells that change.
TEST(Renderer, WithoutColouredErasingBlanksAreWrittenOnlyWhereTheyChange) {
  const RendererOptions no_bce{.erase_fills_background = false};
  for (ConsoleSize size : {ConsoleSize{80, 25}, ConsoleSize{100, 40}}) {
    SCOPED_TRACE(::testing::Message() << size.columns << "x" << size.rows);
    Renderer renderer(no_bce);
    VtEmulator vt(size.columns, size.rows, false);
    Screen screen = menu_like_screen();
    std::string bytes;
    renderer.render(screen, size, bytes);
    vt.feed(bytes);
    EXPECT_EQ(difference(vt, screen, size, 49), "");
    // Every cell of the screen once, and no more than a row's cursor move on
    // top of each row.
    const std::size_t cells = static_cast<std::size_t>(columns * rows);
    EXPECT_LE(bytes.size(), cells + 10u * static_cast<std::size_t>(rows) + 40u);

    bytes.clear();
    renderer.render(screen, size, bytes);
    EXPECT_EQ(bytes, "");

    // A cleared screen with one heading: the old text's cells become
    // blanks, every other blank stays as it is.
    screen.clrscr();
    screen.write_stream("          Formula -  Sn = ( A1 + An ) : 2 * n\n\n");
    bytes.clear();
    renderer.render(screen, size, bytes);
    vt.feed(bytes);
    EXPECT_EQ(difference(vt, screen, size, 49), "");
    EXPECT_LE(bytes.size(), 160u) << bytes;
  }
}

// What the renderer sends does not grow with the terminal: only the 80x25
// screen is painted, and beyond it the terminal keeps what erasing gives,
// its own background where erasing does not fill in colour.
TEST(Renderer, WhatIsSentDoesNotDependOnTheTerminalsSize) {
  for (const bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "erasing in colour" : "erasing in the default colours");
    // Two frames and the end, at a size.
    const auto session = [bce](ConsoleSize size) {
      Renderer renderer({.erase_fills_background = bce});
      Screen screen = menu_like_screen();
      std::string bytes;
      renderer.render(screen, size, bytes);
      screen.textbackground(blue);
      screen.clrscr();
      screen.write_stream("          Formula -  Sn = ( A1 + An ) : 2 * n\n\n");
      renderer.render(screen, size, bytes);
      renderer.release(bytes);
      return bytes;
    };
    const std::string beside_the_screen = session({81, 26});
    for (ConsoleSize size : {ConsoleSize{100, 40}, ConsoleSize{5000, 5000}, ConsoleSize{65535, 65535}}) {
      SCOPED_TRACE(::testing::Message() << size.columns << "x" << size.rows);
      ASSERT_EQ(session(size), beside_the_screen);
    }
  }
}

// The erase sequences (ED, EL, ECH) in `bytes`, each with the SGR before it.
std::vector<std::string> erases_with_colours(const std::string& bytes) {
  std::vector<std::string> found;
  std::string last_sgr;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos) break;
    const std::string sequence = bytes.substr(at, end - at + 1);
    if (bytes[end] == 'm') last_sgr = sequence;
    if (bytes[end] == 'J' || bytes[end] == 'K' || bytes[end] == 'X') found.push_back(last_sgr + sequence);
  }
  return found;
}

TEST(Renderer, WithoutColouredErasingNothingIsErasedInTheScreensColours) {
  Renderer renderer({.erase_fills_background = false});
  Screen screen = menu_like_screen();
  std::string bytes;
  for (int frame = 0; frame < 3; ++frame) {
    renderer.render(screen, {100, 40}, bytes);
    screen.textbackground(frame + 1);
    screen.clrscr();
  }
  EXPECT_EQ(erases_with_colours(bytes), std::vector<std::string>{"\x1b[0m\x1b[2J"});
  std::string with_bce;
  Renderer bce_renderer;
  bce_renderer.render(menu_like_screen(), {100, 40}, with_bce);
  EXPECT_EQ(erases_with_colours(with_bce), std::vector<std::string>{"\x1b[0;37;40m\x1b[2J"});
}

// The room kept for the last frame holds the costliest one there is: every
// cell in colours other than its neighbours', blinking and bright, and a
// glyph that takes three bytes, with or without erasing in colour.
TEST(Renderer, TheCostliestFrameFitsTheRoomKeptForIt) {
  Screen screen;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (row == rows && column == columns) break;  // writing there would scroll
      screen.gotoxy(column, row);
      screen.textcolor((row * 7 + column * 3) % 16 + 16 * (column % 2));
      screen.textbackground((row + column * 5) % 8);
      screen.write_direct("\xdb");
    }
  }
  for (const bool bce : {true, false}) {
    Renderer renderer({.erase_fills_background = bce});
    std::string out;
    renderer.render(screen, {columns, rows}, out);
    renderer.release(out);
    EXPECT_LT(out.size(), frame_bytes_bound);
    EXPECT_GT(out.size(), frame_bytes_bound / 8) << "not the costly frame meant";
  }
}

}  // namespace
}  // namespace console::terminal
