// The key loop: which keys run what, when it beeps, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/headless/backend.hpp"
#include "control/menu.hpp"
#include "control/program.hpp"
#include "tests/support/forwarding_backend.hpp"

namespace control {
namespace {

using console::HeadlessBackend;
using std::chrono::milliseconds;
namespace key = console::key;

const HeadlessBackend::Tone beep_at(milliseconds start) { return {1000, start, milliseconds(200)}; }

// Counts how the loop uses the keyboard, and can slip a key in between the
// two peeks of a pass.
class WatchedKeyboard final : public testing_support::ForwardingBackend {
 public:
  HeadlessBackend script;
  int polls = 0;             // looks at the keyboard without waiting
  int waits = 0;             // waits for a key
  int slip_in_on_poll = -1;  // the poll (counted from 1) before which Esc arrives

  WatchedKeyboard() : ForwardingBackend(script) {}
  Woken wait(Clock::time_point deadline, console::KeyBuffer& keys) override {
    if (deadline == look_only && ++polls == slip_in_on_poll) keys.push_back(key::esc);
    if (deadline == Clock::time_point::max()) ++waits;
    return ForwardingBackend::wait(deadline, keys);
  }
};

struct KeyLoop : ::testing::Test {
  HeadlessBackend keyboard;
  console::Console con{keyboard};
  int run() { return run_program(con); }
};

TEST_F(KeyLoop, EscEndsAtOnceWithoutABeepAndIsTakenOutOfTheBuffer) {
  keyboard.type(key::esc);
  keyboard.type(key::a);  // never read
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(keyboard.tones().empty());
  EXPECT_EQ(con.bioskey(1), key::a);  // the Esc was taken, what followed is left
  EXPECT_EQ(con.screen().row_text(1).substr(34, 20), "Izvelieties formulu!");
}

TEST_F(KeyLoop, EveryKeyButTheFiveBeepsOnceAndChangesNothing) {
  const key::Code others[] = {0x1E41 /* A */,     0x1245 /* E */, 0x2D78 /* x */,         key::f1,
                              0x1E00 /* Alt-A */, key::enter,     key::foreign_character, key::unknown_sequence};
  for (key::Code code : others) keyboard.type(code);
  keyboard.type(key::esc, milliseconds(5000));
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(keyboard.tones().size(), std::size(others));
  for (std::size_t k = 0; k < std::size(others); ++k)
    EXPECT_EQ(keyboard.tones()[k], beep_at(milliseconds(200 * k))) << k;

  HeadlessBackend untouched;
  console::Console menu(untouched);
  menu.clrscr();
  draw_menu(menu);
  for (int row = 1; row <= console::rows; ++row) EXPECT_EQ(con.screen().row_text(row), menu.screen().row_text(row));
}

TEST_F(KeyLoop, ENeverBeepsAndRedrawsTheMenuInColour) {
  keyboard.type({key::e, key::e, key::esc});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(keyboard.tones().empty());
  EXPECT_EQ(con.screen().cell(35, 1).colours, (console::Colours{console::light_blue, console::black}));
}

TEST_F(KeyLoop, AKeyTypedDuringTheBeepIsHandledNext) {
  keyboard.type(0x2D78);                     // x: beeps from 0 to 200 ms
  keyboard.type(key::e, milliseconds(100));  // typed during the beep
  keyboard.type(key::esc, milliseconds(1000));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(keyboard.tones(), std::vector{beep_at(milliseconds(0))});
  EXPECT_EQ(con.screen().cell(35, 1).colours, (console::Colours{console::light_blue, console::black}));
  // The e was handled right after the beep: the only wait was for the Esc.
  EXPECT_EQ(keyboard.frames().size(), 1u);
}

TEST_F(KeyLoop, EachFormulaKeyRunsItsScreenAndThenBeeps) {
  struct Case {
    key::Code code;
    const char* inputs;
    const char* header;
  };
  const Case cases[] = {
      {key::a, "1 5 9\r", "          Formula -  Sn = ( A1 + An ) : 2 * n"},
      {key::b, "1 5 2\rx", "           Formula - Sn = ( 2 * A1 + ( n - 1 ) * d ) : 2 * n"},
      {key::c, "1 2 3 4\r", "          Formula -  Sn = ( B [n] * q - B[1] ) : q - 1"},
      {key::d, "1 2 3\r", "            Formula - Sn = ( B1 ( qN - 1 ) : q - 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    HeadlessBackend keys;
    console::Console console(keys);
    keys.type(c.code);
    keys.type_text(c.inputs);
    keys.type(key::esc);
    EXPECT_EQ(run_program(console), 0);
    EXPECT_EQ(console.screen().row_text(1).substr(0, std::string_view(c.header).size()), c.header);
    ASSERT_EQ(keys.tones().size(), 1u);
    EXPECT_EQ(keys.tones()[0].hz, 1000u);
    EXPECT_EQ(keys.tones()[0].length, milliseconds(200));
  }
}

// A PC's keyboard held 15 keys, so an Esc typed after any run of keys at
// the menu, each beeping for 200 ms, took effect within 3 s. So it does
// here, however many keys come before it: pasted, or a key held down.
TEST_F(KeyLoop, AnEscAfterAnyRunOfKeysAtTheMenuTakesEffectWithinThreeSeconds) {
  struct Case {
    const char* name;
    int keys;
    milliseconds apart;  // between one key and the next
  };
  const Case cases[] = {
      {"15 pasted", 15, milliseconds(0)},
      {"16 pasted", 16, milliseconds(0)},
      {"50 pasted", 50, milliseconds(0)},
      {"16000 pasted", 16000, milliseconds(0)},
      {"a key held down for 6 s", 180, milliseconds(33)},
  };
  constexpr key::Code x = 0x2D78;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend keys;
    console::Console console(keys);
    milliseconds at(0);
    for (int k = 0; k < c.keys; ++k, at += c.apart) keys.type(x, at);
    keys.type(key::esc, at);
    EXPECT_EQ(run_program(console), 0);
    // The beeps of the 15 keys kept ahead of it, after the one sounding
    // when it came.
    const milliseconds sounding = c.apart > milliseconds(0) ? milliseconds(200) : milliseconds(0);
    EXPECT_LE(keys.elapsed() - at, milliseconds(3000) + sounding) << "from the Esc to the end";
    // A buffer of 15 keys holds 14 before the Esc.
    EXPECT_GE(keys.tones().size(), std::min<std::size_t>(c.keys, 14)) << "the keys before the Esc beep";
    EXPECT_TRUE(keys.script_done());
  }
}

// Keys the menu acts on are never dropped, nor what follows them: a
// formula's numbers typed ahead behind a run of other keys still answer its
// prompts, and a prompt still takes a line of 255 characters.
TEST_F(KeyLoop, KeysTypedAheadForAFormulaAreKeptBehindAnyRun) {
  constexpr key::Code x = 0x2D78;
  for (int k = 0; k < 40; ++k) keyboard.type(x);
  keyboard.type(key::a);
  keyboard.type_text(std::string(300, '1') + "\r5 9\r");
  keyboard.type(key::esc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(con.screen().row_text(1).substr(0, 45), "          Formula -  Sn = ( A1 + An ) : 2 * n");
  std::string text;
  for (int row = 1; row <= console::rows; ++row) text += con.screen().row_text(row);
  std::size_t longest = 0;
  for (std::size_t run = 0, at = 0; at < text.size(); ++at) {
    run = text[at] == '1' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_EQ(longest, console::Console::line_capacity) << "the line typed at A1's prompt";
  EXPECT_LE(keyboard.tones().size(), 15u + 2u) << "at most 15 keys before a, then the line's bell and a's beep";
}

// Typed at the menu in one write: only a run of more than 15 keys that
// only beep, ahead of the next key the menu acts on, loses its oldest; the
// keys after a key that acts, a formula's numbers, are that formula's.
TEST(TypeAhead, OnlyARunOfMoreThanFifteenBeepsAheadOfAKeyThatActsLosesItsOldest) {
  struct Case {
    std::string name;
    std::string typed;
    std::size_t beeps;
  };
  std::vector<Case> cases = {
      {"x, then formula a's line (17 keys)", "xa1   5   9     \r\x1b", 2},
      {"three x, then formula a's line", "xxxa12345.678901 5 9\r\x1b", 4},
      {"20 x, then formula a", std::string(20, 'x') + "a1 5 9\r\x1b", 16},
      {"16 x, then Esc", std::string(16, 'x') + "\x1b", 15},
      {"15 x, then Esc", std::string(15, 'x') + "\x1b", 15},
  };
  // e, which acts without a beep, at every place of a run of 20 x.
  for (std::size_t at = 0; at <= 20; ++at)
    cases.push_back({"e after " + std::to_string(at) + " of 20 x",
                     std::string(at, 'x') + "e" + std::string(20 - at, 'x') + "\x1b",
                     std::min<std::size_t>(at, 15) + std::min<std::size_t>(20 - at, 15)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend keyboard;
    console::Console con(keyboard);
    keyboard.type_text(c.typed);
    EXPECT_EQ(run_program(con), 0) << "the Esc is never dropped";
    EXPECT_EQ(keyboard.tones().size(), c.beeps);
    EXPECT_TRUE(keyboard.script_done());
    if (c.typed.find('e') != std::string::npos) {
      EXPECT_EQ(con.screen().cell(35, 1).colours, (console::Colours{console::light_blue, console::black}))
          << "the e was acted on";
    }
  }
}

// However much was pasted before it, a key the menu acts on is kept: a
// full buffer drops a key that only beeps instead.
TEST(TypeAhead, AFullKeyboardBufferNeverDropsAKeyThatActs) {
  constexpr key::Code x = 0x2D78;
  for (const key::Code last : {key::esc, key::a}) {
    SCOPED_TRACE(last);
    HeadlessBackend keyboard;
    console::Console con(keyboard);
    for (int k = 0; k < 25'000; ++k) keyboard.type(x);
    keyboard.type(last);
    // (what formula a reads is typed later, as it asks)
    if (last == key::a)
      for (const key::Code code : {key::Code{0x0231}, key::Code{0x3920}, key::Code{0x0635}, key::Code{0x3920},
                                   key::Code{0x0A39}, key::enter, key::esc})
        keyboard.type(code, milliseconds(600'000));
    EXPECT_EQ(run_program(con), 0) << "the Esc came through";
    if (last == key::a) {
      EXPECT_EQ(con.screen().row_text(1).substr(0, 45), "          Formula -  Sn = ( A1 + An ) : 2 * n");
    }
    // One bell for the keys dropped, then the 15 kept of the run.
    EXPECT_EQ(keyboard.tones().size(), 1u + 15u + (last == key::a ? 1u : 0u));
  }
}

TEST(KeyLoopPeeks, EscArrivingBetweenTheTwoPeeksIsAnOrdinaryKey) {
  WatchedKeyboard keyboard;
  console::Console con(keyboard);
  keyboard.slip_in_on_poll = 2;  // the second peek of the first pass sees it
  keyboard.script.type(key::esc, milliseconds(1000));
  EXPECT_EQ(run_program(con), 0);
  EXPECT_EQ(keyboard.script.tones().size(), 1u);
}

TEST(KeyLoopPeeks, AnIdleLoopWaitsInsteadOfPolling) {
  WatchedKeyboard keyboard;
  console::Console con(keyboard);
  keyboard.script.type(key::esc, milliseconds(60'000));  // a minute of nothing
  EXPECT_EQ(run_program(con), 0);
  EXPECT_EQ(keyboard.waits, 1);
  EXPECT_LE(keyboard.polls, 4);
}

TEST(KeyLoopPeeks, WhenInputEndsTheProgramEnds) {
  HeadlessBackend keyboard;
  console::Console con(keyboard);
  keyboard.type(key::a);
  keyboard.type_text("1\r");  // and then nothing more
  EXPECT_THROW(run_program(con), console::Quit);
}

}  // namespace
}  // namespace control
