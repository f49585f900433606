// The real program on a pseudo-terminal under faults from outside: a
// signal or a stop while the terminal's answer to the start-up query is
// still on its way, and a wait for the terminal that fails for good.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/pty.hpp"

namespace {

using testing_pty::Answering;
using testing_pty::Clock;
using testing_pty::Ending;
using testing_pty::exited_with;
using testing_pty::Millis;
using testing_pty::Options;
using testing_pty::same_modes;

constexpr std::string_view menu_title = "Izvelieties formulu!";

class Progresija : public testing_pty::ProgramOnPty {
 public:
  explicit Progresija(Options options = {}) : ProgramOnPty({PROGRESIJA_PROGRAM}, std::move(options)) {}
  bool wait_for_menu() { return wait_for_output(testing_pty::device_attributes_query) && wait_for_output(menu_title); }
};

void pause_for(Millis time) { std::this_thread::sleep_for(time); }

void report(const std::string& figure) {
  std::printf("[ figure   ] %s\n", figure.c_str());
  ::testing::Test::RecordProperty("figure", figure);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Output stalled, then the descriptor limit lowered below what the wait
// for room needs: poll fails with EINVAL however often it is tried, and
// the program ends as when the terminal went away, without spinning.
TEST(ProgramOnPty, AWaitForRoomThatCannotSucceedEndsTheProgramAsALostTerminal) {
  if (testing_pty::sanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Progresija program;
  const termios before = program.modes_at_start();
  ASSERT_TRUE(program.wait_for_menu());
  program.read_until_quiet();
  tcflow(program.output_terminal(), TCOOFF);
  program.resize(100, 40);
  pause_for(Millis{200});
  ASSERT_FALSE(program.ended());
  const rlimit two{2, 2};
  ASSERT_EQ(prlimit(program.pid(), RLIMIT_NOFILE, &two, nullptr), 0);
  const long ticks_before = program.cpu_ticks();
  const auto sent = Clock::now();
  program.resize(90, 30);  // wakes the wait for room, which now fails
  const std::optional<Ending> ending = program.wait_for_end(Millis{3000}, false);
  const long ticks = program.cpu_ticks() - ticks_before;
  tcflow(program.output_terminal(), TCOON);
  if (!ending) kill(program.pid(), SIGKILL);
  ASSERT_TRUE(ending.has_value()) << "still running, " << testing_pty::ticks_to_ms(ticks) << " ms of processor time";
  EXPECT_EQ(*ending, exited_with(129)) << testing_pty::describe(*ending);
  report("a wait for room that cannot succeed to exit: " + std::to_string(ms_since(sent)) + " ms");
  EXPECT_TRUE(same_modes(before, program.modes()));
}

// The answer to the start-up query, as a VT220-like terminal gives it.
constexpr std::string_view late_answer = "\x1b[?62;22c";
constexpr Millis answer_delay{150};  // well within the 1.5 s the program waits

// What was typed on the terminal that nobody read: what a shell would
// read next as typed.
std::string left_for_the_shell(const testing_pty::ProgramOnPty& program) {
  const int fd = program.input_terminal();
  const termios found = program.modes();
  termios raw = found;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  std::string left;
  char bytes[256];
  for (ssize_t count; (count = read(fd, bytes, sizeof bytes)) > 0;) left.append(bytes, static_cast<std::size_t>(count));
  tcsetattr(fd, TCSANOW, &found);
  return left;
}

// A signal before the answer: the program waits for it, as for Ctrl-C,
// and ends once it is read, so nothing is left for the shell.
TEST(ProgramOnPty, ASignalBeforeTheStartUpAnswerWaitsForTheAnswer) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    Progresija program(Options{.answering = Answering::nothing});
    const termios before = program.modes_at_start();
    ASSERT_TRUE(program.wait_for_output(testing_pty::device_attributes_query));
    kill(program.pid(), number);
    program.drain_for(answer_delay);
    EXPECT_FALSE(program.ended()) << "ended with the answer still on its way";
    const auto sent = Clock::now();
    ASSERT_TRUE(program.type_without_reading(late_answer));
    const std::optional<Ending> ending = program.wait_for_end(Millis{3000});
    ASSERT_TRUE(ending.has_value()) << "the program did not end";
    EXPECT_EQ(*ending, exited_with(128 + number)) << testing_pty::describe(*ending);
    report(std::string(strsignal(number)) + " before the answer, answer to exit: " + std::to_string(ms_since(sent)) +
           " ms");
    EXPECT_EQ(left_for_the_shell(program), "") << "left in the shell's input";
    EXPECT_TRUE(same_modes(before, program.modes()));
  }
}

// A terminal that never answers: the signal ends the program once the
// answer's wait is over, not later.
TEST(ProgramOnPty, ASignalWithNoAnswerComingEndsWithinTheAnswersWait) {
  Progresija program(Options{.answering = Answering::nothing});
  ASSERT_TRUE(program.wait_for_output(testing_pty::device_attributes_query));
  const auto sent = Clock::now();
  kill(program.pid(), SIGTERM);
  const std::optional<Ending> ending = program.wait_for_end(Millis{3000});
  ASSERT_TRUE(ending.has_value()) << "the program did not end";
  EXPECT_EQ(*ending, exited_with(128 + SIGTERM));
  EXPECT_LT(ms_since(sent), 2500.0) << "beyond the answer's wait";
  report("SIGTERM with no answer coming to exit: " + std::to_string(ms_since(sent)) + " ms");
}

// Ctrl-Z before the answer: the stop waits for the answer, so the shell
// does not read it as typed, and once running again the program does not
// ask once more.
TEST(ProgramOnPty, CtrlZBeforeTheStartUpAnswerStopsOnceTheAnswerIsRead) {
  Progresija program(Options{.job_control = true, .answering = Answering::nothing});
  const termios before = program.modes_at_start();
  ASSERT_TRUE(program.wait_for_output(testing_pty::device_attributes_query));
  ASSERT_TRUE(program.type_without_reading("\x1a"));
  program.drain_for(answer_delay);
  EXPECT_NE(program.state(), 'T') << "stopped with the answer still on its way";
  ASSERT_TRUE(program.type_without_reading(late_answer));
  const auto deadline = Clock::now() + Millis{3000};
  while (program.state() != 'T' && Clock::now() < deadline) program.drain_for(Millis{10});
  ASSERT_EQ(program.state(), 'T') << "the program did not stop";
  EXPECT_EQ(left_for_the_shell(program), "") << "left in the shell's input";
  EXPECT_TRUE(same_modes(before, program.modes())) << "the modes are given back while stopped";
  const std::size_t mark = program.output().size();
  kill(program.pid(), SIGCONT);
  EXPECT_TRUE(program.wait_for_output(menu_title, mark)) << "no repaint after the stop";
  program.read_until_quiet();
  EXPECT_EQ(program.output().find(testing_pty::device_attributes_query, mark), std::string::npos)
      << "asked again after the stop";
  ASSERT_TRUE(program.type("\x1b"));
  const std::optional<Ending> ending = program.wait_for_end();
  ASSERT_TRUE(ending.has_value());
  EXPECT_EQ(*ending, exited_with(0));
}

}  // namespace
