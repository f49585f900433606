// The real program on a pseudo-terminal, from outside: signals, stops that
// cannot happen, a terminal that stops reading, floods of input, and output
// on another terminal. Each case checks the terminal is given back exactly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pty.hpp"
#include "tests/support/vt_emulator.hpp"

namespace {

using testing_pty::Answering;
using testing_pty::Clock;
using testing_pty::Ending;
using testing_pty::exited_with;
using testing_pty::killed_by;
using testing_pty::Millis;
using testing_pty::Options;
using testing_pty::same_modes;

constexpr std::string_view ctrl_c = "\x03";
constexpr std::string_view ctrl_z = "\x1a";
constexpr std::string_view esc = "\x1b";
constexpr std::string_view menu_title = "Izvelieties formulu!";
constexpr std::string_view push_kitty_keys = "\x1b[>1u";
constexpr std::string_view pop_kitty_keys = "\x1b[<u";
constexpr std::string_view reset_colours = "\x1b[0m";

// AddressSanitizer keeps freed memory back on purpose; the memory tests
// measure what the program keeps.
Options with_little_quarantine(Options options) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=1");
  return options;
}

// The program started with at most `descriptors` open files, as under
// `ulimit -n`: with 5 it has none to spare for opening its terminal again.
std::function<int()> with_descriptors(rlim_t descriptors) {
  return [descriptors] {
    close_range(STDERR_FILENO + 1, ~0u, 0);
    const rlimit limit{descriptors, descriptors};
    setrlimit(RLIMIT_NOFILE, &limit);
    execl(PROGRESIJA_PROGRAM, PROGRESIJA_PROGRAM, static_cast<char*>(nullptr));
    return 127;
  };
}

// The program itself on a pseudo-terminal.
class Progresija : public testing_pty::ProgramOnPty {
 public:
  explicit Progresija(Options options = {})
      : ProgramOnPty({PROGRESIJA_PROGRAM}, with_little_quarantine(std::move(options))) {}
  Progresija(Options options, rlim_t descriptors)
      : ProgramOnPty(with_descriptors(descriptors), with_little_quarantine(std::move(options))) {}

  // Waits for the start-up query, which is answered, and then for the
  // menu; false if either never came.
  bool wait_for_menu() { return wait_for_output(testing_pty::device_attributes_query) && wait_for_output(menu_title); }
};

void pause_for(Millis time) { std::this_thread::sleep_for(time); }

bool raw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// A figure for the report, not a check: printed with the test's output.
void report(const std::string& figure) {
  std::printf("[ figure   ] %s\n", figure.c_str());
  ::testing::Test::RecordProperty("figure", figure);
}

#define EXPECT_ENDING(program, expected, ...)                                 \
  do {                                                                        \
    const std::optional<Ending> ending = (program).wait_for_end(__VA_ARGS__); \
    ASSERT_TRUE(ending.has_value()) << "the program did not end";             \
    EXPECT_EQ(*ending, expected) << testing_pty::describe(*ending);           \
  } while (false)

struct SignalCase {
  int number;
  Ending ending;
};

std::string signal_name(int number) { return strsignal(number); }

// Every signal whose default action ends a process. The program handles
// some itself and ends by exit status; every other one restores the
// terminal in its handler and ends the process by the signal.
std::vector<SignalCase> terminating_signals() {
  std::vector<SignalCase> cases = {
      {SIGHUP, exited_with(129)},
      {SIGINT, exited_with(130)},
      {SIGTERM, exited_with(143)},
      {SIGPIPE, exited_with(129)},  // the terminal went away
  };
  for (int number :
       {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGUSR1,  SIGUSR2,      SIGALRM, SIGSTKFLT,
        SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR, SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
    cases.push_back({number, killed_by(number)});
  return cases;
}

TEST(ProgramOnPty, EveryTerminatingSignalGivesTheTerminalBackAndEndsAsThatSignal) {
  for (const SignalCase& c : terminating_signals()) {
    SCOPED_TRACE(signal_name(c.number));
    Progresija program(Options{.answering = Answering::kitty});
    const termios before = program.modes_at_start();
    ASSERT_TRUE(program.wait_for_menu());
    ASSERT_TRUE(program.wait_for_output(push_kitty_keys));
    program.read_until_quiet(Millis{20});
    ASSERT_TRUE(raw(program.modes()));
    const std::size_t mark = program.output().size();
    kill(program.pid(), c.number);
    EXPECT_ENDING(program, c.ending);
    program.read_until_quiet(Millis{20});
    EXPECT_TRUE(same_modes(before, program.modes())) << "the modes are those found at the start";
    const std::string restore = program.output().substr(mark);
    EXPECT_NE(restore.find(pop_kitty_keys), std::string::npos) << "the kitty keyboard mode is popped";
    EXPECT_NE(restore.find(reset_colours), std::string::npos) << "the colours are the terminal's own";
    testing_vt::VtEmulator vt(80, 25);
    vt.feed(program.output());
    EXPECT_TRUE(vt.unknown().empty());
    EXPECT_EQ(vt.cursor_column(), 1) << "the shell's prompt starts on a line of its own";
    // Ending by exit status, the program puts the prompt below the menu's
    // last row of text; a handler of a fatal signal, which knows no screen,
    // below the screen's last row.
    const bool by_status = c.ending.exited;
    const int prompt_row = by_status ? vt.cursor_row() : 25;
    EXPECT_EQ(vt.cursor_row(), prompt_row);
    if (by_status) {
      EXPECT_EQ(vt.scrolls(), 0) << "every row of the menu in view";
      EXPECT_LT(prompt_row, 25);
      EXPECT_NE(vt.row_text(prompt_row - 1).find_first_not_of(' '), std::string::npos) << "right below the menu";
      EXPECT_EQ(vt.row_text(1).find("Izvelieties formulu!"), 34u);
    }
    vt.feed("$");
    EXPECT_EQ(vt.cell(1, prompt_row), (testing_vt::VtCell{U'$', 39, 49})) << "the shell writes in its own colours";
  }
}

// Under nohup the hang-up is ignored when the program starts, and stays
// ignored; the signals nobody ignored still end it.
TEST(ProgramOnPty, SignalsIgnoredAtTheStartStayIgnored) {
  Progresija program(Options{.ignored_signals = {SIGHUP, SIGUSR1}});
  ASSERT_TRUE(program.wait_for_menu());
  program.read_until_quiet();
  kill(program.pid(), SIGHUP);
  kill(program.pid(), SIGUSR1);
  EXPECT_FALSE(program.wait_for_end(Millis{300})) << "an ignored signal ended the program";
  EXPECT_TRUE(raw(program.modes()));
  kill(program.pid(), SIGTERM);
  EXPECT_ENDING(program, exited_with(128 + SIGTERM));
}

// Under `xterm -e` or `ssh -t host progresija` no shell can stop the
// program: the stop is discarded, and the program must not go on with the
// terminal given back.
TEST(ProgramOnPty, CtrlZWithNoJobControlTakesTheTerminalBackAtOnce) {
  Progresija program;
  ASSERT_TRUE(program.wait_for_menu());
  program.read_until_quiet();
  const std::size_t mark = program.output().size();
  ASSERT_TRUE(program.type(ctrl_z));
  EXPECT_TRUE(program.wait_for_output(menu_title, mark, Millis{2000})) << "no repaint after the stop";
  program.read_until_quiet();
  EXPECT_NE(program.state(), 'T');
  EXPECT_TRUE(raw(program.modes())) << "the terminal was left cooked";
  // Keys come one by one again: e redraws the menu, Esc ends the program.
  const std::size_t before_e = program.output().size();
  ASSERT_TRUE(program.type("e"));
  EXPECT_TRUE(program.wait_for_output(menu_title, before_e, Millis{2000}));
  ASSERT_TRUE(program.type(esc));
  EXPECT_ENDING(program, exited_with(0));
}

std::optional<char> state_after(Progresija& program, Millis time) {
  const auto end = Clock::now() + time;
  while (Clock::now() < end) program.read_until_quiet(Millis{10});
  return program.state();
}

// With a shell's job control stops do happen; a storm of stops and
// continues ends with the program running, and a later continue (fg)
// does not stop it again.
TEST(ProgramOnPty, StopsAndContinuesAreCoalescedAndTheLastOneWins) {
  Progresija program(Options{.job_control = true});
  const termios before = program.modes_at_start();
  ASSERT_TRUE(program.wait_for_menu());
  kill(program.pid(), SIGTSTP);
  EXPECT_EQ(state_after(program, Millis{300}), 'T') << "a stop with job control stops the program";
  EXPECT_TRUE(same_modes(before, program.modes())) << "the modes are given back while stopped";
  kill(program.pid(), SIGCONT);
  EXPECT_NE(state_after(program, Millis{300}), 'T');
  EXPECT_TRUE(raw(program.modes()));

  for (int k = 0; k < 2000; ++k) {
    kill(program.pid(), SIGTSTP);
    kill(program.pid(), SIGCONT);
  }
  pause_for(Millis{100});
  kill(program.pid(), SIGCONT);
  EXPECT_NE(state_after(program, Millis{300}), 'T') << "still stopped after the storm and fg";
  for (int fg = 0; fg < 3; ++fg) {
    kill(program.pid(), SIGCONT);
    EXPECT_NE(state_after(program, Millis{200}), 'T') << "fg number " << fg << " stopped it again";
  }
  EXPECT_TRUE(raw(program.modes()));
  ASSERT_TRUE(program.type(esc));
  EXPECT_ENDING(program, exited_with(0));
  EXPECT_TRUE(same_modes(before, program.modes()));
}

// A stalled ssh link, a paused tmux client: the terminal takes no more
// output, and a terminating signal must still end the program at once.
TEST(ProgramOnPty, SigtermEndsTheProgramWhileItsOutputIsBlocked) {
  struct Case {
    const char* name;
    void (*block)(Progresija&);
    void (*unblock)(Progresija&);
  };
  const Case cases[] = {
      {"the terminal stopped reading",
       [](Progresija& program) {
         // Each resize repaints the whole screen: far more than the
         // pseudo-terminal holds.
         for (int k = 0; k < 300; ++k) {
           program.resize(k % 2 ? 100 : 80, k % 2 ? 40 : 25);
           pause_for(Millis{2});
         }
       },
       [](Progresija&) {}},
      {"output suspended",
       [](Progresija& program) {
         tcflow(program.output_terminal(), TCOOFF);
         program.resize(100, 40);
       },
       [](Progresija& program) { tcflow(program.output_terminal(), TCOON); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Progresija program;
    const termios before = program.modes_at_start();
    ASSERT_TRUE(program.wait_for_menu());
    program.read_until_quiet();
    c.block(program);
    pause_for(Millis{200});
    ASSERT_NE(program.state(), 'Z') << "the program ended by itself";
    const auto sent = Clock::now();
    kill(program.pid(), SIGTERM);
    EXPECT_ENDING(program, exited_with(143), Millis{5000}, false);
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    report(std::string("SIGTERM to exit with output blocked (") + c.name + "): " + std::to_string(took) + " ms");
    EXPECT_TRUE(same_modes(before, program.modes()));
    c.unblock(program);
  }
}

// Ended by Ctrl-C before a terminal that never answers could answer, the
// program waits for the answer to the end of its time; a signal then must
// not wake it into a spin: a resize leaves it asleep, a terminating signal
// ends the wait.
TEST(ProgramOnPty, TheLastWaitForAnAnswerSleepsThroughSignals) {
  for (const int number : {SIGWINCH, SIGTERM}) {
    SCOPED_TRACE(signal_name(number));
    Progresija program(Options{.answering = Answering::nothing});
    ASSERT_TRUE(program.wait_for_output(menu_title));
    program.read_until_quiet(Millis{20});
    ASSERT_TRUE(program.type(ctrl_c));
    pause_for(Millis{50});
    const long ticks_before = program.cpu_ticks();
    kill(program.pid(), number);
    int running = 0;
    for (int sample = 0; sample < 10 && !program.ended(); ++sample) {
      pause_for(Millis{50});
      if (program.state() == 'R') ++running;
    }
    report(std::string("processor time in the last wait after ") + signal_name(number) + ": " +
           std::to_string(testing_pty::ticks_to_ms(program.cpu_ticks() - ticks_before)) + " ms in 500 ms");
    EXPECT_LE(running, 2) << "the wait spins";
    EXPECT_ENDING(program, exited_with(130));
  }
}

struct BlockedEnding {
  const char* name;
  void (*cause)(Progresija&);
  Ending ending;
};

// Blocks the program's output, then ends the program as `c` says: it must
// end at once, with its terminal's modes and file status flags as found.
void end_while_blocked(std::optional<rlim_t> descriptors, const BlockedEnding& c) {
  std::optional<Progresija> started;
  if (descriptors)
    started.emplace(Options{}, *descriptors);
  else
    started.emplace();
  Progresija& program = *started;
  const termios before = program.modes_at_start();
  const int flags_before = fcntl(program.input_terminal(), F_GETFL);
  ASSERT_TRUE(program.wait_for_menu());
  program.read_until_quiet();
  if (descriptors) {
    EXPECT_NE(fcntl(program.input_terminal(), F_GETFL) & O_NONBLOCK, 0)
        << "the program writes on the descriptor it shares, without blocking";
  }
  tcflow(program.output_terminal(), TCOOFF);
  program.resize(100, 40);
  pause_for(Millis{200});
  ASSERT_FALSE(program.ended()) << "the program ended by itself";
  const auto sent = Clock::now();
  c.cause(program);
  const std::optional<Ending> ending = program.wait_for_end(Millis{5000}, false);
  tcflow(program.output_terminal(), TCOON);
  ASSERT_TRUE(ending.has_value()) << "the program did not end";
  EXPECT_EQ(*ending, c.ending) << testing_pty::describe(*ending);
  const auto took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  report(std::string(c.name) + " to exit with output blocked, " + (descriptors ? "5" : "enough") +
         " descriptors: " + std::to_string(took) + " ms");
  EXPECT_TRUE(same_modes(before, program.modes()));
  EXPECT_EQ(fcntl(program.input_terminal(), F_GETFL), flags_before) << "the file status flags";
}

// Every way of ending the program from outside or from the keyboard.
std::vector<BlockedEnding> blocked_endings() {
  return {
      {"SIGTERM", [](Progresija& program) { kill(program.pid(), SIGTERM); }, exited_with(143)},
      {"SIGHUP", [](Progresija& program) { kill(program.pid(), SIGHUP); }, exited_with(129)},
      {"SIGUSR1", [](Progresija& program) { kill(program.pid(), SIGUSR1); }, killed_by(SIGUSR1)},
      {"Ctrl-C typed", [](Progresija& program) { program.type_without_reading(ctrl_c); }, exited_with(130)},
  };
}

// Whatever keeps the terminal from taking output, every way of ending the
// program ends it at once, with the terminal given back.
TEST(ProgramOnPty, EveryEndingEndsTheProgramWhileItsOutputIsBlocked) {
  for (const BlockedEnding& c : blocked_endings()) {
    SCOPED_TRACE(c.name);
    end_while_blocked(std::nullopt, c);
  }
}

// So also where the program cannot open its terminal again to write
// without blocking (too few descriptors, a container's own pseudo-terminals)
// and writes on the descriptor it shares with the shell, whose file status
// flags it then gives back as found.
TEST(ProgramOnPty, EveryEndingEndsTheProgramWhileItsOutputIsBlockedWithFiveDescriptors) {
  if (testing_pty::sanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  for (const BlockedEnding& c : blocked_endings()) {
    SCOPED_TRACE(c.name);
    end_while_blocked(5, c);
  }
}

// A resize that comes while the program waits for the terminal to take a
// frame is still shown once the output flows again, without a key to wake
// the program.
TEST(ProgramOnPty, AResizeWhileTheOutputIsBlockedIsShownWhenItFlows) {
  Progresija program;
  ASSERT_TRUE(program.wait_for_menu());
  program.read_until_quiet();
  tcflow(program.output_terminal(), TCOOFF);
  program.resize(100, 40);
  pause_for(Millis{100});
  program.resize(60, 20);
  pause_for(Millis{100});
  const std::size_t mark = program.output().size();
  tcflow(program.output_terminal(), TCOON);
  EXPECT_TRUE(program.wait_for_output("needs a terminal of 80x25", mark, Millis{2000}));
  kill(program.pid(), SIGTERM);
  EXPECT_ENDING(program, exited_with(143));
}

// A terminal the screen cannot be drawn on is refused with one line on
// standard error and status 2, and nothing else written to it.
TEST(ProgramOnPty, ATerminalItCannotDrawOnIsRefusedWithOneLine) {
  struct Case {
    const char* term;
    const char* line;
  };
  for (const Case& c :
       {Case{"dumb", "progresija: the terminal (TERM=dumb) cannot position the cursor"},
        Case{"vt52", "progresija: the terminal (TERM=vt52) does not position the cursor as ANSI terminals do"}}) {
    SCOPED_TRACE(c.term);
    Progresija program(Options{.errors_on_terminal = true, .environment = {{"TERM", c.term}}});
    const termios before = program.modes_at_start();
    EXPECT_ENDING(program, exited_with(2));
    program.read_until_quiet();
    EXPECT_EQ(program.output(), std::string(c.line) + "\r\n");
    EXPECT_TRUE(same_modes(before, program.modes()));
  }
}

// Runs the processes on the first processor they may use, while it exists.
class OneProcessor {
 public:
  explicit OneProcessor(std::initializer_list<pid_t> pids) : pids_(pids) {
    sched_getaffinity(0, sizeof allowed_, &allowed_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    for (pid_t pid : pids_) sched_setaffinity(pid, sizeof one, &one);
  }
  ~OneProcessor() {
    for (pid_t pid : pids_) sched_setaffinity(pid, sizeof allowed_, &allowed_);
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  std::vector<pid_t> pids_;
  cpu_set_t allowed_{};
};

// Enough resizes to fill any pipe a signal handler could write to, while
// the program cannot empty it: its output is suspended, so it waits in the
// middle of a repaint. Once output resumes, the terminating signal that
// came last must still be known.
TEST(ProgramOnPty, SigtermAfterAHundredThousandResizesEndsTheProgram) {
  Progresija program;
  const termios before = program.modes_at_start();
  ASSERT_TRUE(program.wait_for_menu());
  program.read_until_quiet();
  tcflow(program.output_terminal(), TCOOFF);
  program.resize(100, 40);
  pause_for(Millis{50});
  {
    // On one processor, with this process yielding after each signal, the
    // program's handler runs for every one instead of their merging.
    const OneProcessor shared({getpid(), program.pid()});
    for (int k = 0; k < 100000; ++k) {
      kill(program.pid(), SIGWINCH);
      sched_yield();
    }
  }
  kill(program.pid(), SIGTERM);
  pause_for(Millis{50});
  tcflow(program.output_terminal(), TCOON);
  EXPECT_ENDING(program, exited_with(143));
  EXPECT_TRUE(same_modes(before, program.modes()));
}

// What is pasted or poured into the terminal costs bounded memory: keys
// beyond the keyboard buffer's room are dropped, a line keeps its first 255
// characters, and the terminal is read on, so Ctrl-C behind the flood ends
// the program.
TEST(ProgramOnPty, FloodsOfInputKeepMemoryFlatAndCtrlCEndsThem) {
  struct Case {
    const char* name;
    std::string_view opening;  // the keys that bring the program where the flood goes
    std::string_view shown;    // what shows it is there
    char flooded;
    std::size_t megabytes;
  };
  const Case cases[] = {
      {"letters at the menu", "", "", 'x', 10},
      {"digits at a prompt", "a", "A1 =", '9', 20},
  };
  // A few MB over the resident size at the start.
  constexpr long allowed_growth_kb = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Progresija program;
    ASSERT_TRUE(program.wait_for_menu());
    const std::size_t mark = program.output().size();
    ASSERT_TRUE(program.type(c.opening));
    ASSERT_TRUE(program.wait_for_output(c.shown, mark));
    program.read_until_quiet();
    const long start_kb = program.resident_kb();
    const std::string megabyte(1 << 20, c.flooded);
    for (std::size_t k = 0; k < c.megabytes; ++k) ASSERT_TRUE(program.type(megabyte));
    // What the terminal still holds is taken in meanwhile.
    program.read_until_quiet(Millis{100});
    const long peak_kb = program.peak_resident_kb();
    const auto sent = Clock::now();
    ASSERT_TRUE(program.type(ctrl_c));
    EXPECT_ENDING(program, exited_with(130), Millis{30000});
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    report(std::string(c.name) + ": " + std::to_string(c.megabytes) + " MB, resident " + std::to_string(start_kb) +
           " kB at the start, high-water mark " + std::to_string(peak_kb) + " kB; Ctrl-C ended it after " +
           std::to_string(took) + " ms");
    EXPECT_GT(peak_kb, 0);
    EXPECT_LT(peak_kb - start_kb, allowed_growth_kb);
  }
}

testing_vt::VtEmulator menu_as_shown(Progresija& program) {
  EXPECT_TRUE(program.wait_for_output("Press D key"));
  program.read_until_quiet();
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(program.output());
  return vt;
}

// `progresija > /dev/pts/N`: the renderer's line feeds keep their column
// only on a terminal whose output is raw, so the program makes it so.
TEST(ProgramOnPty, OutputOnAnotherTerminalIsMadeRawThereAndGivenBack) {
  Progresija reference;
  ASSERT_TRUE(reference.wait_for_menu());
  const testing_vt::VtEmulator expected = menu_as_shown(reference);

  Progresija program(Options{.separate_output = true});
  const termios input_before = program.modes_at_start();
  const termios output_before = program.output_modes_at_start();
  ASSERT_TRUE(program.wait_for_menu());
  const testing_vt::VtEmulator shown = menu_as_shown(program);
  EXPECT_EQ(program.output_modes().c_oflag & OPOST, 0u);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(shown.row_text(row), expected.row_text(row)) << "row " << row;
  ASSERT_TRUE(program.type(esc));
  EXPECT_ENDING(program, exited_with(0));
  EXPECT_TRUE(same_modes(input_before, program.modes()));
  EXPECT_TRUE(same_modes(output_before, program.output_modes()));
}

// With the output on another terminal each terminal gets its own modes
// back, whether the program ends by itself or by a signal, handled where it
// waits or in the handler of a fatal one.
TEST(ProgramOnPty, WithOutputOnAnotherTerminalEveryEndingGivesEachItsModes) {
  for (const SignalCase& c :
       {SignalCase{0, exited_with(0)}, SignalCase{SIGTERM, exited_with(143)}, SignalCase{SIGQUIT, killed_by(SIGQUIT)},
        SignalCase{SIGSEGV, killed_by(SIGSEGV)}, SignalCase{SIGUSR1, killed_by(SIGUSR1)}}) {
    SCOPED_TRACE(c.number == 0 ? std::string("Esc") : signal_name(c.number));
    Progresija program(Options{.separate_output = true});
    const termios input_before = program.modes_at_start();
    const termios output_before = program.output_modes_at_start();
    ASSERT_TRUE(program.wait_for_menu());
    program.read_until_quiet(Millis{20});
    ASSERT_TRUE(raw(program.modes()));
    ASSERT_EQ(program.output_modes().c_oflag & OPOST, 0u);
    if (c.number == 0)
      ASSERT_TRUE(program.type(esc));
    else
      kill(program.pid(), c.number);
    EXPECT_ENDING(program, c.ending);
    EXPECT_TRUE(same_modes(input_before, program.modes())) << "the input terminal's modes";
    EXPECT_TRUE(same_modes(output_before, program.output_modes())) << "the output terminal's modes";
  }
}

}  // namespace
