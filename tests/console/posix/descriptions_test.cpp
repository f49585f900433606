// The real terminfo entries of the terminals people meet, each run against
// the renderer: what the description says the terminal lacks is never sent
// (CHA without hpa, SGR 90-97 with colors#8), and the screen still shows
// exactly on a terminal of that kind. ncurses-term has the rarer entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/posix/terminfo.hpp"
#include "console/terminal/paint.hpp"
#include "tests/support/vt_emulator.hpp"

namespace console::posix {
namespace {

constexpr int pc_to_sgr_fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int pc_to_sgr_bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};

struct Sent {
  std::vector<char> finals;  // the final byte of each CSI sequence
  std::vector<int> sgr;      // every SGR parameter
};

Sent sequences_in(const std::string& bytes) {
  Sent sent;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;?", at + 2);
    if (end == std::string::npos) break;
    sent.finals.push_back(bytes[end]);
    if (bytes[end] != 'm') continue;
    const std::string parameters = bytes.substr(at + 2, end - at - 2);
    std::size_t from = 0;
    while (from <= parameters.size()) {
      const std::size_t to = std::min(parameters.find(';', from), parameters.size());
      sent.sgr.push_back(to == from ? 0 : std::stoi(parameters.substr(from, to - from)));
      from = to + 1;
    }
  }
  return sent;
}

// Text in every colour at columns that need moves along a row, then the
// same rows changed in their middle: the renderer must move by column.
std::vector<Screen> frames() {
  Screen first;
  first.clrscr();
  for (int colour = 0; colour < 16; ++colour) {
    first.textcolor(colour);
    first.gotoxy(5 + colour * 4, 2 + colour);
    first.write_direct("ab");
    first.gotoxy(60 - colour * 3, 2 + colour);
    first.write_direct("cd");
  }
  first.textcolor(light_blue);
  first.gotoxy(35, 1);
  first.write_direct("Izvelieties formulu!");
  Screen second = first;
  for (int colour = 0; colour < 16; ++colour) {
    second.textcolor(15 - colour);
    second.gotoxy(3 + colour % 5, 2 + colour);  // back to a low column after the row above
    second.write_direct("x");
    second.gotoxy(70, 2 + colour);
    second.write_direct("yz");
  }
  second.gotoxy(10, 20);
  return {first, second};
}

// Where the emulated terminal differs from `screen`: empty when it shows it.
std::string difference(const testing_vt::VtEmulator& vt, const Screen& screen) {
  if (!vt.unknown().empty()) return "unknown sequence " + vt.unknown().front();
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const testing_vt::VtCell& shown = vt.cell(column, row);
      const Cell& cell = screen.cell(column, row);
      const bool blank = cell.ch == ' ';
      const bool same = (blank ? shown.glyph == U' ' : shown.glyph == static_cast<unsigned char>(cell.ch)) &&
                        (blank || shown.fg == pc_to_sgr_fg[cell.colours.fg]) &&
                        (shown.bg == pc_to_sgr_bg[cell.colours.bg] || (blank && shown.bg == 49));
      if (!same) return "cell at column " + std::to_string(column) + ", row " + std::to_string(row);
    }
  }
  if (vt.cursor_column() != screen.cursor_column() || vt.cursor_row() != screen.cursor_row()) return "cursor";
  return "";
}

TEST(RealTerminalDescriptions, TheRendererSendsOnlyWhatEachTerminalHas) {
  struct Case {
    const char* term;
    bool moves_to_column;  // hpa
    bool bright_by_bold;   // colors#8
    bool erase_fills_background;
  };
  const Case cases[] = {
      {"vt100", false, false, false}, {"vt220", false, false, false}, {"eterm-color", false, true, false},
      {"Eterm", true, true, true},    {"linux", true, true, true},    {"xterm-256color", true, false, true},
      {"screen", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalDescription description = describe_terminal(c.term, STDERR_FILENO);
    ASSERT_TRUE(description.can_position_cursor) << "no terminfo entry: is ncurses-term installed?";
    const terminal::RendererOptions options = renderer_options(description);
    EXPECT_EQ(options.moves_to_column, c.moves_to_column);
    EXPECT_EQ(options.bright_by_bold, c.bright_by_bold);
    EXPECT_EQ(options.erase_fills_background, c.erase_fills_background);

    terminal::Renderer renderer(options);
    testing_vt::VtEmulator vt(columns, rows, options.erase_fills_background);
    std::string all;
    for (const Screen& screen : frames()) {
      std::string bytes;
      renderer.render(screen, {columns, rows}, bytes);
      vt.feed(bytes);
      EXPECT_EQ(difference(vt, screen), "");
      all += bytes;
    }
    const Sent sent = sequences_in(all);
    const auto sent_final = [&sent](char final) {
      return std::find(sent.finals.begin(), sent.finals.end(), final) != sent.finals.end();
    };
    const auto sent_sgr = [&sent](int low, int high) {
      return std::any_of(sent.sgr.begin(), sent.sgr.end(), [=](int code) { return code >= low && code <= high; });
    };
    // The second frame moves from a row's end to a low column of the next,
    // where CHA is the shortest move.
    EXPECT_EQ(sent_final('G'), c.moves_to_column) << "CHA";
    EXPECT_EQ(sent_sgr(90, 97), !c.bright_by_bold) << "SGR 90-97";
    EXPECT_EQ(sent_sgr(1, 1), c.bright_by_bold) << "bold";
  }
}

}  // namespace
}  // namespace console::posix
