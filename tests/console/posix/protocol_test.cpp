// What the terminal backend sends and expects on a pseudo-terminal: the
// terminal's answers, its terminfo description, the bell after the frame,
// and the wait while the terminal is too small.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/core/wait_loop.hpp"
#include "console/posix/backend.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/vt_emulator.hpp"

namespace console {
namespace {

using posix::TerminalBackend;
using namespace std::chrono_literals;

const std::string xterm_attributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

// A pseudo-terminal whose far end says nothing until told: the test is the
// terminal emulator.
struct TerminalProtocol : ::testing::Test {
  testing_pty::Pty pty;
  const int slave = pty.slave();
  std::string saved_term;

  void SetUp() override {
    resize(80, 25);
    if (const char* term = std::getenv("TERM")) saved_term = term;
    setenv("TERM", "xterm", 1);
  }
  void TearDown() override {
    if (saved_term.empty())
      unsetenv("TERM");
    else
      setenv("TERM", saved_term.c_str(), 1);
  }

  void resize(int columns, int rows) { pty.resize(columns, rows); }
  void type(std::string_view bytes) { ASSERT_TRUE(pty.type(bytes)); }
  std::string output() { return pty.output(); }
  // What the terminal sent that nothing read. The modes given back are
  // cooked, where a line without its end cannot be read: raw first.
  std::string unread_input() {
    pty.make_raw();
    return pty.unread_input();
  }
};

Screen titled_screen() {
  Screen screen;
  screen.gotoxy(35, 1);
  screen.write_direct("Izvelieties formulu!");
  return screen;
}

// The answer's ESC comes long before the rest, as over a slow link: it is
// not the Esc key, and nothing of the answer becomes a key.
TEST_F(TerminalProtocol, AnAnswerInPiecesIsNeitherEscNorKeys) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen;
  KeyBuffer keys;
  type("\x1b");
  loop.poll_keys(screen, keys);
  std::this_thread::sleep_for(100ms);
  loop.poll_keys(screen, keys);
  EXPECT_EQ(keys, KeyBuffer{});
  type(xterm_attributes.substr(1) + "a");
  loop.wait_for_key(screen, keys);
  EXPECT_EQ(keys, KeyBuffer{key::a});
}

// Over a link of a second's round trip the answer comes long after the
// query, and in pieces: none of it is a key, wherever it is split, and the
// key typed after it is the only one.
TEST_F(TerminalProtocol, ALateAnswerInPiecesIsNoKey) {
  const std::string answer = "\x1b[?62;22c";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::chrono::milliseconds gap;  // between the pieces
  };
  std::vector<std::string> bytes;
  for (char byte : answer) bytes.emplace_back(1, byte);
  const Case cases[] = {
      {"after its ESC", {answer.substr(0, 1), answer.substr(1)}, 200ms},
      {"after ESC [", {answer.substr(0, 2), answer.substr(2)}, 200ms},
      {"after ESC [ ? 6", {answer.substr(0, 4), answer.substr(4)}, 200ms},
      {"after ESC [ ? 6 2 ;", {answer.substr(0, 6), answer.substr(6)}, 200ms},
      {"a byte every 50 ms", bytes, 50ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalBackend terminal(slave, slave);
    WaitLoop loop(terminal);
    std::thread slow_link([&] {
      std::this_thread::sleep_for(500ms);
      for (const std::string& piece : c.pieces) {
        pty.type(piece);
        std::this_thread::sleep_for(c.gap);
      }
      pty.type("x");
    });
    const Screen screen;
    KeyBuffer keys;
    loop.wait_for_key(screen, keys);
    slow_link.join();
    loop.poll_keys(screen, keys);
    EXPECT_EQ(keys, KeyBuffer{0x2D78}) << "only the x typed after the answer";
    output();
  }
}

// An Esc typed at once, before the late answer is in, waits for it; the
// answer is then read, not left for the shell.
TEST_F(TerminalProtocol, AnEscTypedBeforeALateAnswerLeavesNothingForTheShell) {
  {
    TerminalBackend terminal(slave, slave);
    WaitLoop loop(terminal);
    type("\x1b");
    std::thread slow_link([&] {
      std::this_thread::sleep_for(500ms);
      pty.type(xterm_attributes);
    });
    KeyBuffer keys;
    loop.wait_for_key(titled_screen(), keys);
    EXPECT_EQ(keys, KeyBuffer{key::esc});
    terminal.finish(titled_screen());
    slow_link.join();
  }
  EXPECT_EQ(unread_input(), "");
  output();
}

TEST_F(TerminalProtocol, EscIsKnownAtOnceOnceTheAnswerIsIn) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen;
  KeyBuffer keys;
  type(xterm_attributes);
  loop.poll_keys(screen, keys);
  type("\x1b");
  const auto typed = std::chrono::steady_clock::now();
  loop.wait_for_key(screen, keys);
  EXPECT_EQ(keys, KeyBuffer{key::esc});
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 200ms) << "waited for an answer already in";
}

// The program ends before the answer arrives: it is read and dropped, not
// left for the shell.
TEST_F(TerminalProtocol, AnAnswerStillOnItsWayAtTheEndIsSwallowed) {
  for (const std::string& answer : {xterm_attributes, std::string("\x1b[?1u\x1b[?62;22c")}) {
    SCOPED_TRACE(::testing::PrintToString(answer));
    {
      TerminalBackend terminal(slave, slave);
      WaitLoop loop(terminal);
      std::thread late_answer([&] {
        std::this_thread::sleep_for(60ms);
        type(answer.substr(0, 1));
        std::this_thread::sleep_for(60ms);
        type(answer.substr(1));
      });
      terminal.finish(titled_screen());
      late_answer.join();
    }
    EXPECT_EQ(unread_input(), "");
    output();
  }
}

TEST_F(TerminalProtocol, TheBellFollowsTheFrameItEnds) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  type(xterm_attributes);
  const Screen screen = titled_screen();
  KeyBuffer keys;
  loop.sound(1000);
  loop.sleep_for(screen, keys, 20ms);
  loop.nosound();
  const std::string bytes = output();
  const std::size_t frame = bytes.find("Izvelieties formulu!");
  ASSERT_NE(frame, std::string::npos);
  EXPECT_NE(bytes.find('\a', frame), std::string::npos) << "no bell after the frame";
  EXPECT_EQ(bytes.find('\a'), bytes.find('\a', frame)) << "a bell before the frame";
}

// TERM=dumb (an editor's shell buffer, a CI log) cannot show the screen,
// nor can a terminal that positions the cursor otherwise than the ANSI way
// (the VT52, the HP 2621): refused before a byte is written or a mode
// changed.
TEST_F(TerminalProtocol, ATerminalThatCannotPositionTheCursorIsRefused) {
  struct Case {
    const char* term;
    const char* refusal;
  };
  for (const Case& c : {Case{"dumb", "the terminal (TERM=dumb) cannot position the cursor"},
                        Case{"vt52", "the terminal (TERM=vt52) does not position the cursor as ANSI terminals do"}}) {
    SCOPED_TRACE(c.term);
    setenv("TERM", c.term, 1);
    termios before{};
    tcgetattr(slave, &before);
    try {
      TerminalBackend terminal(slave, slave);
      WaitLoop loop(terminal);
      ADD_FAILURE() << "the terminal was taken over";
    } catch (const NoConsole& refusal) {
      EXPECT_EQ(std::string(refusal.what()), c.refusal);
    }
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(output(), "");
  }
}

// Where terminfo says erasing fills with the background (bce), or does not
// know the terminal, the blank screen is one erase in black; elsewhere
// the blanks are written.
TEST_F(TerminalProtocol, BlanksAreErasedOrWrittenAsTheTerminalsDescriptionSays) {
  struct Case {
    const char* term;
    bool erases_in_black;
  };
  for (const Case& c : {Case{"xterm", true}, Case{"linux", true}, Case{"no-such-terminal-here", true},
                        Case{"screen", false}, Case{"tmux-256color", false}}) {
    SCOPED_TRACE(c.term);
    setenv("TERM", c.term, 1);
    {
      TerminalBackend terminal(slave, slave);
      WaitLoop loop(terminal);
      type(xterm_attributes);
      KeyBuffer keys;
      loop.poll_keys(titled_screen(), keys);
      const std::string bytes = output();
      EXPECT_EQ(bytes.find("40m\x1b[2J") != std::string::npos, c.erases_in_black);
      testing_vt::VtEmulator vt(80, 25, false);
      vt.feed(bytes);
      if (!c.erases_in_black) {
        EXPECT_EQ(vt.cell(1, 25).bg, 40);
        EXPECT_EQ(vt.cell(80, 25).bg, 40);
      }
      EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
    }
    output();
  }
}

// While the notice shows, keys wait in the buffer: nothing is handled
// until the screen can be seen again.
TEST_F(TerminalProtocol, WhileTheTerminalIsTooSmallKeysWaitForTheScreen) {
  resize(79, 25);
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  type(xterm_attributes);
  const Screen screen = titled_screen();
  KeyBuffer keys;
  std::atomic<bool> enlarged = false;
  std::thread user([&] {
    type("a5\r");
    std::this_thread::sleep_for(150ms);
    enlarged = true;
    resize(80, 25);
    kill(getpid(), SIGWINCH);
  });
  loop.wait_for_key(screen, keys);
  user.join();
  EXPECT_TRUE(enlarged) << "keys were handed on while the notice showed";
  EXPECT_EQ(keys, (KeyBuffer{key::a, 0x0635, key::enter}));
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(output());
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
}

TEST_F(TerminalProtocol, WhileTheTerminalIsTooSmallInterruptsStillEndTheProgram) {
  struct Case {
    const char* name;
    void (*cause)(TerminalProtocol&);
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C", [](TerminalProtocol& t) { t.type("\x03"); }, 130},
      {"SIGTERM", [](TerminalProtocol&) { raise(SIGTERM); }, 143},
      {"SIGHUP", [](TerminalProtocol&) { raise(SIGHUP); }, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resize(60, 20);
    TerminalBackend terminal(slave, slave);
    WaitLoop loop(terminal);
    type(xterm_attributes);
    KeyBuffer keys;
    c.cause(*this);
    try {
      loop.wait_for_key(titled_screen(), keys);
      ADD_FAILURE() << "the wait went on";
    } catch (const Quit& quit) {
      EXPECT_EQ(quit.status, c.status);
    }
    EXPECT_NE(output().find("needs a terminal of 80x25"), std::string::npos);
  }
}

}  // namespace
}  // namespace console
