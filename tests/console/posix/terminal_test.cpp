// The real terminal backend on a pseudo-terminal: modes taken and given
// back, keys decoded from what the terminal sends, signals, and frames.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/posix/backend.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/vt_emulator.hpp"

namespace console {
namespace {

using posix::Terminal;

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
  // Types `bytes` and returns once the program's side can read them all,
  // and the kernel has had a moment to tell the program they came.
  void type_and_let_arrive(std::string_view bytes) {
    type(bytes);
    int readable = 0;
    for (int tries = 0; tries < 5000 && readable < static_cast<int>(bytes.size()); ++tries) {
      pollfd input{slave, POLLIN, 0};
      poll(&input, 1, 1);
      ASSERT_EQ(ioctl(slave, FIONREAD, &readable), 0);
    }
    ASSERT_GE(readable, static_cast<int>(bytes.size()));
    usleep(1000);
  }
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
    Terminal terminal(slave, slave);
    const termios during = modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
  }
  EXPECT_TRUE(same_modes(before, modes()));
}

TEST_F(PseudoTerminal, FirstFrameAsksAboutTheKeyboardAndShowsTheScreen) {
  Terminal terminal(slave, slave);
  const Screen screen = some_screen();
  KeyBuffer keys;
  type("x");
  terminal.wait_for_key(screen, keys);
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
  Terminal terminal(slave, slave);
  const Screen screen;
  KeyBuffer keys;
  type("a\x1b[AE\x7f");
  terminal.wait_for_key(screen, keys);
  while (keys.size() < 4) terminal.wait_for_key(screen, keys);
  EXPECT_EQ(keys, (KeyBuffer{key::a, 0x4800, 0x1245, key::backspace}));
}

TEST_F(PseudoTerminal, ALoneEscBecomesTheEscKeyAfterAShortWait) {
  Terminal terminal(slave, slave);
  const Screen screen;
  KeyBuffer keys;
  type("\x1b");
  terminal.wait_for_key(screen, keys);
  EXPECT_EQ(keys, KeyBuffer{key::esc});
}

// Keys typed ahead mean the program may never wait, so looking at the
// keyboard shows what was written: a screen is never skipped.
TEST_F(PseudoTerminal, LookingAtTheKeyboardShowsTheScreenFirst) {
  Terminal terminal(slave, slave);
  Screen screen = some_screen();
  KeyBuffer keys;
  type("ab");
  usleep(20000);
  terminal.poll_keys(screen, keys);
  EXPECT_EQ(keys, (KeyBuffer{key::a, key::b}));
  screen.gotoxy(1, 3);
  screen.write_stream("next screen");
  terminal.poll_keys(screen, keys);
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(output());
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
  EXPECT_EQ(vt.row_text(3).substr(0, 11), "next screen");
}

// A look at the keyboard asks the kernel only when something may have
// arrived since the look before, yet sees all that did: a key typed between
// the key loop's two peeks is the second one's, behind keys already waiting
// too, and a Ctrl-C typed then ends the program there.
TEST_F(PseudoTerminal, ALookSeesWhatArrivedSinceTheLookBefore) {
  struct Case {
    const char* name;
    std::string_view before;   // typed before the first look
    std::string_view between;  // typed between the two looks
    KeyBuffer after_first;
    KeyBuffer after_second;
    int quit_status = 0;  // when the second look ends the program
  };
  const Case cases[] = {
      {"a key", "", "e", {}, {key::e}},
      {"a key behind a waiting one", "a", "b", {key::a}, {key::a, key::b}},
      {"keys in one go", "", "abc", {}, {key::a, key::b, key::c}},
      {"Ctrl-C", "", "\x03", {}, {}, 130},
      {"Ctrl-C behind a waiting key", "a", "\x03", {key::a}, {}, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal terminal(slave, slave);
    const Screen screen = some_screen();
    KeyBuffer keys;
    type_and_let_arrive(testing_pty::startup_answer(testing_pty::Answering::plain));
    terminal.poll_keys(screen, keys);
    ASSERT_EQ(keys, KeyBuffer{}) << "the answer is no key";
    type_and_let_arrive(c.before);
    terminal.poll_keys(screen, keys);
    EXPECT_EQ(keys, c.after_first);
    terminal.poll_keys(screen, keys);
    EXPECT_EQ(keys, c.after_first) << "nothing came between";
    type_and_let_arrive(c.between);
    try {
      terminal.poll_keys(screen, keys);
      EXPECT_EQ(c.quit_status, 0) << "the look went on";
      EXPECT_EQ(keys, c.after_second);
    } catch (const Quit& quit) {
      EXPECT_EQ(quit.status, c.quit_status);
    }
    output();
  }
}

// A resize between two looks is shown by the second.
TEST_F(PseudoTerminal, ALookAfterAResizeRepaints) {
  Terminal terminal(slave, slave);
  const Screen screen = some_screen();
  KeyBuffer keys;
  terminal.poll_keys(screen, keys);
  terminal.poll_keys(screen, keys);
  output();
  resize(100, 40);
  raise(SIGWINCH);
  terminal.poll_keys(screen, keys);
  testing_vt::VtEmulator vt(100, 40);
  vt.feed("old content everywhere");
  vt.feed(output());
  EXPECT_EQ(vt.row_text(1).substr(0, 34), std::string(34, ' '));
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
}

TEST_F(PseudoTerminal, KeysTypedDuringADelayAreKept) {
  Terminal terminal(slave, slave);
  const Screen screen;
  KeyBuffer keys;
  terminal.sound(1000);
  type("b");
  terminal.sleep_for(screen, keys, std::chrono::milliseconds(30));
  terminal.nosound();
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
      Terminal terminal(slave, slave);
      KeyBuffer keys;
      c.cause(*this);
      try {
        terminal.wait_for_key(Screen(), keys);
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
  Terminal terminal(slave, slave);
  KeyBuffer keys;
  pty.close_master();
  try {
    terminal.wait_for_key(Screen(), keys);
    ADD_FAILURE() << "the wait went on";
  } catch (const Quit& quit) {
    EXPECT_EQ(quit.status, 129);
  }
}

TEST_F(PseudoTerminal, TheKittyKeyboardProtocolIsSwitchedOnWhenAnsweredAndOffAtTheEnd) {
  {
    Terminal terminal(slave, slave);
    KeyBuffer keys;
    type("\x1b[?0u\x1b[27u");
    terminal.wait_for_key(Screen(), keys);
    EXPECT_EQ(keys, KeyBuffer{key::esc}) << "an Esc in the kitty form is known at once";
    const std::string during = output();
    EXPECT_NE(during.find("\x1b[>1u"), std::string::npos);
    EXPECT_EQ(during.find("\x1b[<u"), std::string::npos);
  }
  EXPECT_NE(output().find("\x1b[<u"), std::string::npos);
}

TEST_F(PseudoTerminal, AResizeRepaintsAtTheNewSize) {
  Terminal terminal(slave, slave);
  const Screen screen = some_screen();
  KeyBuffer keys;
  type("x");
  terminal.wait_for_key(screen, keys);
  output();
  resize(100, 40);
  raise(SIGWINCH);
  type("y");
  keys.clear();
  terminal.wait_for_key(screen, keys);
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
    Terminal terminal(slave, slave);
    terminal.finish(some_screen());
  }
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(output());
  EXPECT_EQ(vt.cursor_row(), 25);
  EXPECT_EQ(vt.cursor_column(), 1);
  EXPECT_EQ(vt.row_text(24).substr(0, 1), " ");
  EXPECT_EQ(vt.cell(1, 25).bg, 49) << "the colours are the terminal's own again";
}

TEST(TerminalSetUp, RefusesDescriptorsThatAreNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_THROW(Terminal(fds[0], fds[1]), NoConsole);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace console
