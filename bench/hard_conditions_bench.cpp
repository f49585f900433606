// Measures the program from outside, on a pseudo-terminal, where the
// terminal makes things hard: its start-up answer late, an answer that never
// comes, a window of 65535x65535 where erasing does not fill in colour, and
// a terminal that stops reading while the program has too few descriptors
// to open it again. Prints each figure as the median of N runs.
//
//   hard_conditions_bench [--runs N] PROGRAM

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/pty.hpp"

namespace {

using namespace std::chrono_literals;
using testing_pty::Answering;
using testing_pty::Clock;
using testing_pty::Millis;
using testing_pty::Options;
using testing_pty::ProgramOnPty;

constexpr std::string_view esc = "\x1b";
constexpr std::string_view ctrl_c = "\x03";
constexpr std::string_view menu_title = "Izvelieties formulu!";
constexpr Millis patience{10000};
constexpr Millis late{500};

std::string program_path;

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "hard_conditions_bench: %s\n", why.c_str());
  std::exit(1);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void expect_end(ProgramOnPty& program, bool reading = true) {
  if (!program.wait_for_end(patience, reading)) die("the program did not end");
}

// Esc typed as soon as the menu shows, the answer to the start-up query
// coming `answer_after` after the query, or never: from the Esc to the end.
double esc_to_exit(std::optional<Millis> answer_after) {
  ProgramOnPty program({program_path}, Options{.answering = Answering::nothing});
  if (!program.wait_for_output(testing_pty::device_attributes_query, 0, patience)) die("no start-up query");
  const auto queried = Clock::now();
  if (!program.wait_for_output(menu_title, 0, patience)) die("no menu");
  const auto typed = Clock::now();
  program.type(esc);
  if (answer_after) {
    // Watched meanwhile: a program that ends before the answer is timed so.
    while (!program.ended() && Clock::now() < queried + *answer_after) program.read_some(Millis{1});
    if (program.ended()) return ms_since(typed);
    program.type_without_reading(testing_pty::startup_answer(Answering::plain));
  }
  expect_end(program);
  return ms_since(typed);
}

// Ctrl-C soon after the start, before a terminal that never answers could,
// then a resize: the processor time the last wait for the answer takes.
double cpu_in_the_last_wait() {
  ProgramOnPty program({program_path}, Options{.answering = Answering::nothing});
  if (!program.wait_for_output(menu_title, 0, patience)) die("no menu");
  program.read_until_quiet(Millis{20});
  program.type(ctrl_c);
  std::this_thread::sleep_for(50ms);
  const long before = program.cpu_ticks();
  kill(program.pid(), SIGWINCH);
  // The program sleeps in the wait until the answer's time is over.
  std::this_thread::sleep_for(1000ms);
  const long after = program.cpu_ticks();
  expect_end(program);
  return testing_pty::ticks_to_ms(after - before);
}

// The menu, e and Esc in a 65535x65535 window with TERM=screen: every byte
// the program writes, and its resident memory's high-water mark.
struct Output {
  double bytes = 0;
  double peak_kb = 0;
};
Output huge_window() {
  std::size_t bytes = 0;
  ProgramOnPty program({program_path},
                       Options{.size = {65535, 65535},
                               .environment = {{"TERM", "screen"}},
                               .on_output = [&bytes](std::string_view piece) { bytes += piece.size(); }});
  const auto deadline = Clock::now() + patience;
  // The menu's last line is written last; wait for the output to go quiet.
  while (bytes < 1000 && Clock::now() < deadline) program.read_some(Millis{50});
  program.read_until_quiet(Millis{200});
  program.type("e");
  program.read_until_quiet(Millis{200});
  Output result{0, static_cast<double>(program.peak_resident_kb())};
  program.type(esc);
  expect_end(program);
  program.read_until_quiet(Millis{50});
  result.bytes = static_cast<double>(bytes);
  return result;
}

// The program started with 5 descriptors, too few to open its terminal
// again; the terminal stops reading, and `end` is sent: from it to the end.
double ending_with_output_blocked(const std::function<void(ProgramOnPty&)>& end) {
  ProgramOnPty program(
      [] {
        close_range(STDERR_FILENO + 1, ~0u, 0);
        constexpr rlim_t descriptors = 5;
        const rlimit limit{descriptors, descriptors};
        setrlimit(RLIMIT_NOFILE, &limit);
        execl(program_path.c_str(), program_path.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      Options{});
  if (!program.wait_for_output(menu_title, 0, patience)) die("no menu");
  program.read_until_quiet();
  tcflow(program.output_terminal(), TCOOFF);
  program.resize(100, 40);
  std::this_thread::sleep_for(200ms);
  const auto sent = Clock::now();
  end(program);
  expect_end(program, false);
  const double took = ms_since(sent);
  tcflow(program.output_terminal(), TCOON);
  return took;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename Measure>
double median_of(int runs, Measure measure) {
  std::vector<double> values;
  for (int run = 0; run < runs; ++run) values.push_back(measure());
  return median(values);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int at = 1;
  if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::max(1, std::atoi(argv[2]));
    at = 3;
  }
  if (at + 1 != argc) die("usage: hard_conditions_bench [--runs N] PROGRAM");
  program_path = argv[at];
  signal(SIGPIPE, SIG_IGN);

  std::printf("medians of %d runs\n", runs);
  std::printf("Esc typed at the menu, the start-up answer %lld ms late: %.0f ms to exit\n",
              static_cast<long long>(late.count()), median_of(runs, [] { return esc_to_exit(late); }));
  std::printf("Esc typed at the menu, no answer ever: %.0f ms to exit\n",
              median_of(runs, [] { return esc_to_exit(std::nullopt); }));
  std::printf("processor time in the last wait for an answer, Ctrl-C then a resize: %.1f ms in 1000 ms\n",
              median_of(runs, cpu_in_the_last_wait));
  std::vector<double> bytes, peaks;
  for (int run = 0; run < runs; ++run) {
    const Output output = huge_window();
    bytes.push_back(output.bytes);
    peaks.push_back(output.peak_kb);
  }
  std::printf("65535x65535 window, TERM=screen, the menu, e and Esc: %.0f bytes written, %.0f kB resident at most\n",
              median(bytes), median(peaks));
  std::printf(
      "5 descriptors, the terminal not reading: SIGTERM to exit %.2f ms, Ctrl-C typed to exit %.2f ms\n",
      median_of(runs, [] { return ending_with_output_blocked([](ProgramOnPty& p) { kill(p.pid(), SIGTERM); }); }),
      median_of(runs,
                [] { return ending_with_output_blocked([](ProgramOnPty& p) { p.type_without_reading(ctrl_c); }); }));
  return 0;
}
