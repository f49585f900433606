// The real terminal backend on a pseudo-terminal: modes taken and given
// back, keys decoded from what the terminal sends, signals, and frames.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/core/wait_loop.hpp"
#include "console/posix/backend.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/vt_emulator.hpp"

namespace console {
namespace {

using posix::TerminalBackend;

struct PseudoTerminal : ::testing::Test {
  testing_pty::Pty pty;
  const int slave = pty.slave();

  void SetUp() override {
    resize(80, 25);
    answer_query();
  }

  // What a terminal without the kitty protocol answers to the start-up
  // query; without it the program waits a moment at its end for an answer.
  void answer_query() { type(testing_pty::startup_answer(testing_pty::Answering::plain)); }

  void resize(int columns, int rows) { pty.resize(columns, rows); }
  void type(std::string_view bytes) { ASSERT_TRUE(pty.type(bytes)); }
  std::string output() { return pty.output(); }
  termios modes() const { return pty.modes(); }
};

using testing_pty::same_modes;

Screen some_screen() {
  Screen screen;
  screen.gotoxy(35, 1);
  screen.textcolor(light_blue);
  screen.write_direct("Izvelieties formulu!");
  screen.gotoxy(1, 12);
  return screen;
}

TEST_F(PseudoTerminal, TakesRawModeAndGivesBackExactlyTheModesItFound) {
  const termios before = modes();
  {
    TerminalBackend terminal(slave, slave);
    WaitLoop loop(terminal);
    const termios during = modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
  }
  EXPECT_TRUE(same_modes(before, modes()));
}

TEST_F(PseudoTerminal, FirstFrameAsksAboutTheKeyboardAndShowsTheScreen) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen = some_screen();
  KeyBuffer keys;
  type("x");
  loop.wait_for_key(screen, keys);
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(output());
  EXPECT_TRUE(vt.unknown().empty());
  ASSERT_GE(vt.private_sequences().size(), 2u);
  EXPECT_EQ(vt.private_sequences()[0], "?u");
  EXPECT_EQ(vt.private_sequences()[1], "c");
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
  EXPECT_EQ(vt.cell(35, 1).fg, 94);
  EXPECT_EQ(vt.cursor_row(), 12);
}

TEST_F(PseudoTerminal, DecodesWhatTheTerminalSendsIntoKeysInOrder) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen;
  KeyBuffer keys;
  type("a\x1b[AE\x7f");
  loop.wait_for_key(screen, keys);
  while (keys.size() < 4) loop.wait_for_key(screen, keys);
  EXPECT_EQ(keys, (KeyBuffer{key::a, 0x4800, 0x1245, key::backspace}));
}

TEST_F(PseudoTerminal, ALoneEscBecomesTheEscKeyAfterAShortWait) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen;
  KeyBuffer keys;
  type("\x1b");
  loop.wait_for_key(screen, keys);
  EXPECT_EQ(keys, KeyBuffer{key::esc});
}

// Keys typed ahead mean the program may never wait, so looking at the
// keyboard shows what was written: a screen is never skipped.
TEST_F(PseudoTerminal, LookingAtTheKeyboardShowsTheScreenFirst) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  Screen screen = some_screen();
  KeyBuffer keys;
  type("ab");
  usleep(20000);
  loop.poll_keys(screen, keys);
  EXPECT_EQ(keys, (KeyBuffer{key::a, key::b}));
  screen.gotoxy(1, 3);
  screen.write_stream("next screen");
  loop.poll_keys(screen, keys);
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(output());
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
  EXPECT_EQ(vt.row_text(3).substr(0, 11), "next screen");
}

// Types `bytes` on `pty` and returns once the program's side can read them
// all.
void type_and_let_arrive(const testing_pty::Pty& pty, std::string_view bytes) {
  ASSERT_TRUE(pty.type(bytes));
  int readable = 0;
  for (int tries = 0; tries < 5000 && readable < static_cast<int>(bytes.size()); ++tries) {
    pollfd input{pty.slave(), POLLIN, 0};
    poll(&input, 1, 1);
    ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &readable), 0);
  }
  ASSERT_GE(readable, static_cast<int>(bytes.size()));
}

// A terminal of its own for each case, its start-up answer in and read, so
// that a case's keys arrive on their own.
struct AnsweredTerminal {
  testing_pty::Pty pty;
  TerminalBackend terminal{pty.slave(), pty.slave()};
  WaitLoop loop{terminal};
  KeyBuffer keys;
  const Screen screen = some_screen();

  AnsweredTerminal() {
    type_and_let_arrive(pty, testing_pty::startup_answer(testing_pty::Answering::plain));
    loop.poll_keys(screen, keys);
  }
  void look() { loop.poll_keys(screen, keys); }
};

// A key typed between the key loop's two peeks is the second one's, and a
// Ctrl-C or a terminating signal then ends the program there.
TEST(Looks, ALookSeesWhatArrivedSinceTheLookBefore) {
  struct Case {
    const char* name;
    void (*between)(const testing_pty::Pty&);
    KeyBuffer seen;
    int quit_status = 0;  // when the second look ends the program
  };
  const Case cases[] = {
      {"a key", [](const testing_pty::Pty& pty) { type_and_let_arrive(pty, "e"); }, {key::e}},
      {"keys in one go",
       [](const testing_pty::Pty& pty) { type_and_let_arrive(pty, "abc"); },
       {key::a, key::b, key::c}},
      {"Ctrl-C", [](const testing_pty::Pty& pty) { type_and_let_arrive(pty, "\x03"); }, {}, 130},
      {"SIGTERM", [](const testing_pty::Pty&) { raise(SIGTERM); }, {}, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweredTerminal t;
    ASSERT_EQ(t.keys, KeyBuffer{}) << "the answer is no key";
    c.between(t.pty);
    try {
      t.look();
      EXPECT_EQ(c.quit_status, 0) << "the look went on";
      EXPECT_EQ(t.keys, c.seen);
    } catch (const Quit& quit) {
      EXPECT_EQ(quit.status, c.quit_status);
    }
  }
}

// With a key waiting, a look finds that key whatever came behind it; what
// did is kept in its order, and a Ctrl-C among it ends the program by the
// time the waiting key is used up, a signal at once.
TEST(Looks, KeysTypedBehindAWaitingKeyFollowIt) {
  struct Case {
    const char* name;
    void (*behind)(const testing_pty::Pty&);
    KeyBuffer then;        // what the look after taking the waiting key finds
    int quit_status = 0;   // when a look ends the program
    bool at_once = false;  // the look right after it does
  };
  const Case cases[] = {
      {"a key", [](const testing_pty::Pty& pty) { type_and_let_arrive(pty, "b"); }, {key::b}},
      {"keys in one go",
       [](const testing_pty::Pty& pty) { type_and_let_arrive(pty, "bcd"); },
       {key::b, key::c, key::d}},
      {"Ctrl-C", [](const testing_pty::Pty& pty) { type_and_let_arrive(pty, "\x03"); }, {}, 130},
      {"SIGTERM", [](const testing_pty::Pty&) { raise(SIGTERM); }, {}, 143, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweredTerminal t;
    type_and_let_arrive(t.pty, "a");
    t.look();
    ASSERT_EQ(t.keys, KeyBuffer{key::a});
    c.behind(t.pty);
    try {
      t.look();
      EXPECT_FALSE(c.at_once) << "the look after the signal went on";
      ASSERT_FALSE(t.keys.empty());
      EXPECT_EQ(t.keys.front(), key::a);
      t.keys.pop_front();
      t.look();
      EXPECT_EQ(c.quit_status, 0) << "the looks went on";
      EXPECT_EQ(t.keys, c.then);
    } catch (const Quit& quit) {
      EXPECT_EQ(quit.status, c.quit_status);
    }
  }
}

// A resize between two looks is shown by the second.
TEST_F(PseudoTerminal, ALookAfterAResizeRepaints) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen = some_screen();
  KeyBuffer keys;
  loop.poll_keys(screen, keys);
  loop.poll_keys(screen, keys);
  output();
  resize(100, 40);
  raise(SIGWINCH);
  loop.poll_keys(screen, keys);
  testing_vt::VtEmulator vt(100, 40);
  vt.feed("old content everywhere");
  vt.feed(output());
  EXPECT_EQ(vt.row_text(1).substr(0, 34), std::string(34, ' '));
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
}

TEST_F(PseudoTerminal, KeysTypedDuringADelayAreKept) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen;
  KeyBuffer keys;
  loop.sound(1000);
  type("b");
  loop.sleep_for(screen, keys, std::chrono::milliseconds(30));
  loop.nosound();
  EXPECT_EQ(keys, KeyBuffer{key::b});
  EXPECT_NE(output().find('\a'), std::string::npos) << "off the Linux console the tone is the bell";
}

TEST_F(PseudoTerminal, InterruptsAndTerminationEndTheWait) {
  struct Case {
    const char* name;
    void (*cause)(PseudoTerminal&);
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C", [](PseudoTerminal& t) { t.type("\x03"); }, 130},
      {"kitty Ctrl-C", [](PseudoTerminal& t) { t.type("\x1b[99;5u"); }, 130},
      {"SIGINT", [](PseudoTerminal&) { raise(SIGINT); }, 130},
      {"SIGTERM", [](PseudoTerminal&) { raise(SIGTERM); }, 143},
      {"SIGHUP", [](PseudoTerminal&) { raise(SIGHUP); }, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const termios before = modes();
    answer_query();
    {
      TerminalBackend terminal(slave, slave);
      WaitLoop loop(terminal);
      KeyBuffer keys;
      c.cause(*this);
      try {
        loop.wait_for_key(Screen(), keys);
        ADD_FAILURE() << "the wait went on";
      } catch (const Quit& quit) {
        EXPECT_EQ(quit.status, c.status);
      }
    }
    EXPECT_TRUE(same_modes(before, modes()));
    output();
  }
}

TEST_F(PseudoTerminal, AVanishedTerminalEndsTheWait) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  KeyBuffer keys;
  pty.close_master();
  try {
    loop.wait_for_key(Screen(), keys);
    ADD_FAILURE() << "the wait went on";
  } catch (const Quit& quit) {
    EXPECT_EQ(quit.status, 129);
  }
}

TEST_F(PseudoTerminal, TheKittyKeyboardProtocolIsSwitchedOnWhenAnsweredAndOffAtTheEnd) {
  {
    TerminalBackend terminal(slave, slave);
    WaitLoop loop(terminal);
    KeyBuffer keys;
    type("\x1b[?0u\x1b[27u");
    loop.wait_for_key(Screen(), keys);
    EXPECT_EQ(keys, KeyBuffer{key::esc}) << "an Esc in the kitty form is known at once";
    const std::string during = output();
    EXPECT_NE(during.find("\x1b[>1u"), std::string::npos);
    EXPECT_EQ(during.find("\x1b[<u"), std::string::npos);
  }
  EXPECT_NE(output().find("\x1b[<u"), std::string::npos);
}

TEST_F(PseudoTerminal, AResizeRepaintsAtTheNewSize) {
  TerminalBackend terminal(slave, slave);
  WaitLoop loop(terminal);
  const Screen screen = some_screen();
  KeyBuffer keys;
  type("x");
  loop.wait_for_key(screen, keys);
  output();
  resize(100, 40);
  raise(SIGWINCH);
  type("y");
  keys.clear();
  loop.wait_for_key(screen, keys);
  testing_vt::VtEmulator vt(100, 40);
  vt.feed("old content everywhere");
  vt.feed(output());
  EXPECT_EQ(vt.row_text(1).substr(0, 34), std::string(34, ' '));
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
  // The old content is gone everywhere; beyond the 80x25 screen the
  // terminal shows the screen's black background.
  for (const auto& [column, row] : {std::pair{90, 1}, std::pair{10, 30}, std::pair{100, 40}, std::pair{10, 20}}) {
    SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
    EXPECT_EQ(vt.cell(column, row), (testing_vt::VtCell{U' ', vt.cell(column, row).fg, 40}));
  }
}

TEST_F(PseudoTerminal, FinishLeavesTheFrameAndTheCursorBelowIt) {
  {
    TerminalBackend terminal(slave, slave);
    WaitLoop loop(terminal);
    terminal.finish(some_screen());
  }
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(output());
  // Below the last row that holds text: nothing scrolls out of view.
  EXPECT_EQ(vt.cursor_row(), 2);
  EXPECT_EQ(vt.cursor_column(), 1);
  EXPECT_EQ(vt.scrolls(), 0);
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
  vt.feed("$");
  EXPECT_EQ(vt.cell(1, 2).bg, 49) << "the colours are the terminal's own again";
}

TEST(TerminalSetUp, RefusesDescriptorsThatAreNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_THROW(TerminalBackend(fds[0], fds[1]), NoConsole);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace console
