// What the program reads from a terminal's terminfo description: whether
// it can position the cursor the ANSI way, which the renderer speaks.
#include "console/posix/terminfo.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/posix/terminfo_apart.hpp"

namespace console::posix {
namespace {

// Descriptions of terminals compiled into a terminfo directory of the
// test's own, which setupterm reads before the system's (TERMINFO).
class CompiledDescriptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = std::filesystem::temp_directory_path() / ("progresija-terminfo-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    const std::filesystem::path source = directory_ / "terminals.src";
    std::ofstream(source) << sources;
    const std::string compile = "tic -o '" + directory_.string() + "' '" + source.string() + "' 2>/dev/null";
    compiled_ = std::system(compile.c_str()) == 0;
    if (const char* terminfo = std::getenv("TERMINFO")) saved_ = terminfo;
    setenv("TERMINFO", directory_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (saved_.empty())
      unsetenv("TERMINFO");
    else
      setenv("TERMINFO", saved_.c_str(), 1);
    std::filesystem::remove_all(directory_);
  }
  void SetUp() override {
    if (!compiled_) GTEST_SKIP() << "tic could not compile the test's terminal descriptions";
  }

  // Cursor addressing in the forms terminfo knows: the HP 2621's, and the
  // ANSI one counted from 0, in 8 bits, as HVP, padded with zeros, blanks
  // or a delay, and followed by more.
  static constexpr const char* sources =
      R"(hp-like|cursor addressing of the HP 2621, cols#80, lines#24, cup=\E&a%p2%dc%p1%dY,
ansi-from-0|ANSI addressing counted from 0, cols#80, lines#24, cup=\E[%p1%d;%p2%dH,
ansi-8-bit|ANSI addressing with the 8-bit CSI, cols#80, lines#24, cup=\233%i%p1%d;%p2%dH,
ansi-hvp|ANSI addressing by HVP in three digits, cols#80, lines#24, cup=\E[%i%p1%03d;%p2%03df,
ansi-blanks|ANSI addressing in three places, cols#80, lines#24, cup=\E[%i%p1%3d;%p2%dH,
ansi-delay|ANSI addressing with a delay, cols#80, lines#24, cup=\E[%i%p1%d;%p2%dH$<5>,
ansi-and-more|ANSI addressing and a move down, cols#80, lines#24, cup=\E[%i%p1%d;%p2%dH\E[B,
)";

  static inline std::filesystem::path directory_;
  static inline std::string saved_;
  static inline bool compiled_ = false;
};

TEST_F(CompiledDescriptions, OnlyTheAnsiCursorAddressingIsTaken) {
  struct Case {
    const char* term;
    bool ansi;
  };
  for (const Case& c :
       {Case{"hp-like", false}, Case{"ansi-from-0", false}, Case{"ansi-and-more", false}, Case{"ansi-8-bit", true},
        Case{"ansi-hvp", true}, Case{"ansi-blanks", true}, Case{"ansi-delay", true}}) {
    SCOPED_TRACE(c.term);
    const TerminalDescription description = describe_terminal(c.term, STDERR_FILENO);
    EXPECT_TRUE(description.can_position_cursor);
    EXPECT_EQ(description.ansi_cursor_addressing, c.ansi);
  }
}

// The system's own descriptions, which every installation of terminfo has.
TEST(SystemDescriptions, TheVt52AndTerminalsNotKnownAreToldApart) {
  struct Case {
    const char* term;
    bool positions_cursor;
    bool ansi;
  };
  for (const Case& c :
       {Case{"vt52", true, false}, Case{"dumb", false, true}, Case{"vt100", true, true}, Case{"xterm", true, true},
        Case{"linux", true, true}, Case{"screen", true, true}, Case{"no-such-terminal-here", true, true}}) {
    SCOPED_TRACE(c.term);
    const TerminalDescription description = describe_terminal(c.term, STDERR_FILENO);
    EXPECT_EQ(description.can_position_cursor, c.positions_cursor);
    EXPECT_EQ(description.ansi_cursor_addressing, c.ansi);
  }
}

// Looked up in a child process, a description says what it says here.
TEST(SystemDescriptions, LookedUpApartTheyAreTheSame) {
  for (const char* term : {"vt52", "dumb", "vt100", "xterm", "linux", "screen", "no-such-terminal-here", ""}) {
    SCOPED_TRACE(term);
    const TerminalDescription here = describe_terminal(term, STDERR_FILENO);
    const TerminalDescription apart = describe_terminal_apart(term, STDERR_FILENO);
    EXPECT_EQ(apart.name, here.name);
    EXPECT_EQ(apart.can_position_cursor, here.can_position_cursor);
    EXPECT_EQ(apart.erase_fills_background, here.erase_fills_background);
    EXPECT_EQ(apart.ansi_cursor_addressing, here.ansi_cursor_addressing);
  }
}

}  // namespace
}  // namespace console::posix
