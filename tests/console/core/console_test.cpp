// The keyboard, line input and clock operations of the console model,
// against the headless backend.
#include "console/core/console.hpp"

#include <gtest/gtest.h>

#include "console/headless/backend.hpp"

namespace console {
namespace {

using std::chrono::milliseconds;

// The fixture pairs a scripted keyboard with a console. Each test queues keys on the headless
// backend, drives the console with the calls a program would make, and then checks the returned
// values, the screen text and the tones and delays that the backend recorded on its virtual clock.
// The keyboard is declared first because members are built in that order and the console is
// constructed from it.
struct ConsoleTest : ::testing::Test {
  HeadlessBackend keyboard;
  Console con{keyboard};

  // Blanks at the start of the row survive the trimming, so a test can check the column where text
  // begins.
  std::string row(int number) const { return con.screen().trimmed_row_text(number); }
};

// bioskey(1) looks without removing and gives 0 when nothing waits, while bioskey(0) and getch
// take from the same queue.
TEST_F(ConsoleTest, PeekLeavesTheKeyTakeRemovesItInTypedOrder) {
  keyboard.type({key::a, key::esc, key::b});
  EXPECT_EQ(con.bioskey(1), key::a);
  EXPECT_EQ(con.bioskey(1), key::a);
  EXPECT_EQ(con.bioskey(0), key::a);
  EXPECT_EQ(con.bioskey(0), key::esc);
  EXPECT_EQ(con.getch(), 'b');
  EXPECT_EQ(con.bioskey(1), 0);
}

TEST_F(ConsoleTest, PeekSeesOnlyKeysThatHaveArrived) {
  keyboard.type(key::c, milliseconds(50));
  // A peek does not advance the virtual clock, so the key due at 50 ms has not arrived yet.
  EXPECT_EQ(con.bioskey(1), 0);
  con.wait_for_key();  // the virtual clock moves to the key
  EXPECT_EQ(keyboard.elapsed(), milliseconds(50));
  EXPECT_EQ(con.bioskey(1), key::c);
}

TEST_F(ConsoleTest, GetchGivesTheCharacterAndZeroForKeysWithoutOne) {
  // The low byte of 0x4800 is zero, so getch gives 0 for it. The key is used up by that one call,
  // and the next one already returns Esc.
  keyboard.type({key::enter, 0x4800 /* up */, key::esc});
  EXPECT_EQ(con.getch(), '\r');
  EXPECT_EQ(con.getch(), 0);
  EXPECT_EQ(con.getch(), 27);
}

TEST_F(ConsoleTest, WaitingWithNoMoreInputEndsTheProgram) { EXPECT_THROW(con.bioskey(0), Quit); }

TEST_F(ConsoleTest, DelayWaitsOnTheClockAndKeepsKeysTypedMeanwhile) {
  keyboard.type(key::d, milliseconds(100));
  con.sound(1000);
  con.delay(200);
  con.nosound();
  // The tone lasts from sound to nosound, and only the delay between them moves the clock, hence a
  // start at 0 and a length of 200 ms.
  EXPECT_EQ(keyboard.tones(), (std::vector<HeadlessBackend::Tone>{{1000, milliseconds(0), milliseconds(200)}}));
  EXPECT_EQ(keyboard.delays(), std::vector<milliseconds>{milliseconds(200)});
  EXPECT_EQ(con.bioskey(1), key::d);
}

TEST_F(ConsoleTest, LineInputEchoesInTheCellsColoursAndEndsWithEnter) {
  con.textcolor(yellow);
  con.clrscr();
  con.textcolor(light_blue);
  con.gotoxy(5, 3);
  keyboard.type_text("12.5\r7");
  EXPECT_EQ(con.read_line(), "12.5\n");
  EXPECT_EQ(row(3), "    12.5");
  // clrscr filled the cells with yellow, and the echo keeps each cell's own colours, so the later
  // light_blue does not show.
  EXPECT_EQ(con.screen().cell(5, 3), (Cell{'1', {yellow, black}}));
  EXPECT_EQ(con.screen().wherex(), 1);  // Enter goes to column 1 of the next row
  EXPECT_EQ(con.screen().wherey(), 4);
  EXPECT_EQ(con.bioskey(1), 0x0837);  // the key typed after Enter is still waiting
}

TEST_F(ConsoleTest, BackspaceAndEscCorrectTheLineButNotWhatStoodBeforeIt) {
  con.cout << "n = ";
  // The third delete finds the line already empty and must leave the prompt alone. The literal is
  // split because "\x7f3" would be read as one longer hex escape.
  keyboard.type_text(
      "12\x7f\x7f\x7f"
      "3x");
  keyboard.type(key::esc);
  keyboard.type_text("45\b6\r");
  EXPECT_EQ(con.read_line(), "46\n");
  EXPECT_EQ(row(1), "n = 46");
}

TEST_F(ConsoleTest, LineInputTakesOnlyTypingAndShowsForeignLettersAsQuestionMarks) {
  keyboard.type_text("\x1b[A1\tä\x1b[15~2\r");  // an arrow, a tab (a blank), a UTF-8 letter, F5
  EXPECT_EQ(con.read_line(), "1 ?2\n");
  EXPECT_EQ(row(1), "1 ?2");
}

// The 255 characters fill rows 23 to 25 and need 15 cells more, which scrolls once; Enter on the
// bottom row scrolls again, so the full rows end at 21 to 23. A line of exactly the capacity rings
// no bell.
TEST_F(ConsoleTest, LongLinesWrapAndScroll) {
  con.gotoxy(1, 23);
  const std::string typed(Console::line_capacity, '7');  // three full rows and 15 more
  keyboard.type_text(typed + "\r");
  EXPECT_EQ(con.read_line(), typed + "\n");
  EXPECT_EQ(row(21), std::string(80, '7'));  // scrolled up twice: by the line and by Enter
  EXPECT_EQ(row(23), std::string(80, '7'));
  EXPECT_EQ(row(24), std::string(15, '7'));
  EXPECT_EQ(row(25), "");
  EXPECT_TRUE(keyboard.tones().empty());
}

using Tones = std::vector<HeadlessBackend::Tone>;
const HeadlessBackend::Tone bell_at_start{beep_hz, milliseconds(0), milliseconds(0)};

// Beyond 255 characters typing is ignored, with one bell for the line and
// no pause, while the editing keys and Enter still act.
TEST_F(ConsoleTest, ALineHoldsAtMost255CharactersAndRingsOnceForMore) {
  struct Case {
    const char* name;
    std::string typed;
    std::string line;
  };
  const std::string full(Console::line_capacity, '1');
  // In the second case 2 and 3 are dropped, Backspace removes the last 1, 4 takes its place and 5
  // is dropped, leaving 254 ones and a 4. substr(1) gives those 254 ones.
  const Case cases[] = {
      {"more digits are ignored", full + "2345\r", full},
      {"Backspace makes room again",
       full + "23\x7f"
              "45\r",
       full.substr(1) + "4"},
      {"Esc clears the full line", full + "2\x1b[27u67\r", "67"},
      {"a second overflow in the line rings no more",
       full + "2\x7f"
              "34\x7f"
              "56\r",
       full.substr(1) + "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh backend and console for each case start the clock, the tones and the screen anew.
    HeadlessBackend backend;
    Console console(backend);
    backend.type_text(c.typed);
    EXPECT_EQ(console.read_line(), c.line + "\n");
    std::string echoed;
    // The line covers up to four rows, joined untrimmed so that a wrapped line reads as one
    // string; only the blanks after its end are cut.
    for (int number = 1; number <= 4; ++number) echoed += console.screen().row_text(number);
    echoed.erase(echoed.find_last_not_of(' ') + 1);
    EXPECT_EQ(echoed, c.line) << "the echo shows the line as it is kept";
    EXPECT_EQ(backend.tones(), Tones{bell_at_start});
    EXPECT_EQ(backend.delays(), std::vector<milliseconds>{milliseconds(0)}) << "the bell does not pause";
  }
  keyboard.type_text(full + "9\r" + full + "9\r");
  con.read_line();
  con.read_line();
  EXPECT_EQ(keyboard.tones().size(), 2u) << "each line rings for itself";
}

TEST_F(ConsoleTest, AFullKeyboardBufferDropsFurtherKeysWithOneBell) {
  const std::size_t typed = KeyBuffer::capacity + 100;
  for (std::size_t k = 0; k < typed; ++k) keyboard.type(k < KeyBuffer::capacity ? key::a : key::b);
  // This single peek reads the whole script, so the overflow and its bell happen here.
  EXPECT_EQ(con.bioskey(1), key::a);
  EXPECT_EQ(keyboard.tones(), Tones{bell_at_start});
  EXPECT_TRUE(keyboard.script_done()) << "the keyboard was read to its end";
  for (std::size_t k = 0; k < KeyBuffer::capacity; ++k) ASSERT_EQ(con.bioskey(0), key::a) << k;
  EXPECT_EQ(con.bioskey(1), 0) << "the keys that did not fit are gone";
  EXPECT_EQ(keyboard.tones().size(), 1u);
}

TEST_F(ConsoleTest, KeysDroppedDuringAToneRingAfterIt) {
  // The loop runs to capacity inclusive, one key too many, and all of them arrive at 100 ms, in
  // the middle of the tone.
  for (std::size_t k = 0; k <= KeyBuffer::capacity; ++k) keyboard.type(key::c, milliseconds(100));
  con.sound(440);
  con.delay(200);
  EXPECT_EQ(keyboard.tones(), Tones{}) << "the program's tone is not cut short";
  con.nosound();
  EXPECT_EQ(keyboard.tones(),
            (Tones{{440, milliseconds(0), milliseconds(200)}, {beep_hz, milliseconds(200), milliseconds(0)}}));
}

TEST(KeyBuffer, KeepsTheOrderAndRemembersAnOverflowUntilAsked) {
  KeyBuffer keys{key::a, key::b};
  EXPECT_FALSE(keys.take_overflow());
  while (!keys.full()) keys.push_back(key::c);
  keys.push_back(key::d);
  EXPECT_EQ(keys.size(), KeyBuffer::capacity);
  EXPECT_TRUE(keys.take_overflow());
  // Asking clears the mark, so one overflow is reported once.
  EXPECT_FALSE(keys.take_overflow());
  EXPECT_EQ(keys.front(), key::a);
  keys.pop_front();
  EXPECT_EQ(keys.front(), key::b);
  keys.push_back(key::d);
  EXPECT_FALSE(keys.take_overflow()) << "there was room again";
  EXPECT_EQ(*(keys.end() - 1), key::d);
  keys.pop_front();  // room for one more
  // Three keys meet room for one: a joins the end, b and e are dropped, and that counts as an
  // overflow.
  const key::Code more[] = {key::a, key::b, key::e};
  keys.append(std::begin(more), std::end(more));
  EXPECT_EQ(*(keys.end() - 1), key::a) << "as many as fit join the end";
  EXPECT_TRUE(keys.take_overflow());
}

TEST_F(ConsoleTest, CinReadsTheTypedLinesAndLeavesTheRestForTheNextRead) {
  keyboard.type_text("1 5\r9\r");
  int first = 0, second = 0, third = 0;
  con.cin >> first >> second;
  // Nothing of the second typed line is echoed yet, because the stream asks for another line only
  // when the first has no number left.
  EXPECT_EQ(row(2), "");  // the second number came from the same line
  con.cin >> third;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 5);
  EXPECT_EQ(third, 9);
}

TEST_F(ConsoleTest, EndOfInputWhileReadingTheStreamEndsTheProgram) {
  keyboard.type_text("12");
  int value = 0;
  // Standard extraction normally catches an exception from the stream buffer and only sets badbit,
  // so this checks that Quit still reaches the caller.
  EXPECT_THROW(con.cin >> value, Quit);
}

}  // namespace
}  // namespace console
