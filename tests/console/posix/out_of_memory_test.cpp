// The real program on a pseudo-terminal with an allocation that fails, at
// every point where a short session allocates: once, and from there on as
// when memory is gone for good. Each run must end with the terminal as it
// was found and either the session done or one line that says memory ran
// out, with status 1; never an abort, a crash or another message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty.hpp"

namespace {

using testing_pty::Ending;
using testing_pty::exited_with;
using testing_pty::Millis;
using testing_pty::Options;
using testing_pty::ProgramOnPty;
using testing_pty::same_modes;

constexpr std::string_view menu_title = "Izvelieties formulu!";
constexpr std::string_view out_of_memory_line = "progresija: out of memory\n";

// Formula a, the menu in colour, and Esc.
const std::vector<std::string_view> session_keys = {"a", "1\r", "5\r", "9\r", "e", "\x1b"};

std::string temporary_path(const char* what) {
  return (std::filesystem::temp_directory_path() / (std::string("progresija-") + what + "-" + std::to_string(getpid())))
      .string();
}

std::string contents_of(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Failing {
  unsigned long at = 0;  // 0: no allocation fails
  bool from = false;     // and every one after it
};

struct SessionRun {
  Ending ending;
  std::string errors;  // what the program wrote to standard error
  bool modes_restored = false;
  bool menu_shown = false;
};

// Whether the menu comes before the program ends.
bool menu_shown(ProgramOnPty& program) {
  const auto deadline = testing_pty::Clock::now() + Millis{3000};
  while (program.output().find(menu_title) == std::string::npos) {
    if (program.ended() || testing_pty::Clock::now() > deadline) return false;
    program.read_some(Millis{10});
  }
  return true;
}

// One session under the shim; standard error goes to a file of its own.
SessionRun run_session(Failing failing, const std::string& count_path) {
  const std::string errors_path = temporary_path("errors");
  const auto body = [&] {
    const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) return 127;
    setenv("LD_PRELOAD", PROGRESIJA_FAILING_ALLOCATION, 1);
    setenv("PROGRESIJA_FAIL_ALLOCATION", std::to_string(failing.at).c_str(), 1);
    setenv("PROGRESIJA_FAIL_FROM", failing.from ? "1" : "0", 1);
    setenv("PROGRESIJA_COUNT_ALLOCATIONS", count_path.c_str(), 1);
    execl(PROGRESIJA_PROGRAM, PROGRESIJA_PROGRAM, static_cast<char*>(nullptr));
    return 127;
  };
  SessionRun run;
  ProgramOnPty program(body, Options{.environment = {{"TERM", "xterm-256color"}}});
  run.menu_shown = menu_shown(program);
  for (std::string_view keys : session_keys) {
    if (program.ended()) break;
    program.read_until_quiet(Millis{20});
    program.type(keys, Millis{1000});
  }
  const std::optional<Ending> ending = program.wait_for_end(Millis{5000});
  run.ending = ending.value_or(Ending{false, -1});
  program.read_until_quiet(Millis{10});
  run.modes_restored = same_modes(program.modes_at_start(), program.modes());
  run.errors = contents_of(errors_path);
  std::remove(errors_path.c_str());
  return run;
}

std::string describe(const SessionRun& run) {
  std::string text = testing_pty::describe(run.ending);
  if (!run.errors.empty()) text.append(", stderr \"").append(run.errors.substr(0, run.errors.find('\n'))).append("\"");
  if (!run.modes_restored) text.append(", terminal NOT restored");
  return text;
}

// A figure for the report, not a check: printed with the test's output.
void report(const std::string& figure) {
  std::printf("[ figure   ] %s\n", figure.c_str());
  ::testing::Test::RecordProperty("figure", figure);
}

TEST(ProgramOnPty, AFailedAllocationAnywhereEndsWithTheTerminalGivenBackAndOneLine) {
  const std::string count_path = temporary_path("allocations");
  const SessionRun whole = run_session({}, count_path);
  ASSERT_EQ(whole.ending, exited_with(0)) << describe(whole);
  ASSERT_TRUE(whole.menu_shown);
  const unsigned long points = std::strtoul(contents_of(count_path).c_str(), nullptr, 10);
  ASSERT_GT(points, 0u) << "the shim counted no allocation";
  report("allocation points in the session: " + std::to_string(points));
  for (const bool from : {false, true}) {
    std::map<std::string, std::vector<unsigned long>> endings;
    for (unsigned long at = 1; at <= points; ++at) {
      const SessionRun run = run_session({at, from}, count_path);
      SCOPED_TRACE((from ? "every allocation from number " : "allocation number ") + std::to_string(at));
      EXPECT_TRUE(run.modes_restored) << "the terminal's modes are those found at the start";
      if (run.ending == exited_with(1)) {
        EXPECT_EQ(run.errors, out_of_memory_line) << describe(run);
      } else {
        EXPECT_EQ(run.ending, exited_with(0)) << describe(run);
        EXPECT_EQ(run.errors, "") << describe(run);
      }
      endings[describe(run)].push_back(at);
    }
    for (const auto& [ending, at] : endings) {
      std::string list;
      for (const unsigned long number : at) {
        if (!list.empty()) list.push_back(' ');
        list.append(std::to_string(number));
      }
      report(std::string(from ? "failing from" : "failing only") + " allocation " + list + ": " + ending);
    }
  }
  std::remove(count_path.c_str());
}

// One session with the address space limited to `kb`, as by `ulimit -v`.
SessionRun run_limited(rlim_t kb) {
  const std::string errors_path = temporary_path("limited-errors");
  const auto body = [&] {
    const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) return 127;
    const rlimit limit{kb * 1024, kb * 1024};
    setrlimit(RLIMIT_AS, &limit);
    execl(PROGRESIJA_PROGRAM, PROGRESIJA_PROGRAM, static_cast<char*>(nullptr));
    return 127;
  };
  SessionRun run;
  ProgramOnPty program(body, Options{.environment = {{"TERM", "xterm-256color"}}});
  run.menu_shown = menu_shown(program);
  if (run.menu_shown) program.type("\x1b", Millis{1000});
  run.ending = program.wait_for_end(Millis{5000}).value_or(Ending{false, -1});
  program.read_until_quiet(Millis{10});
  run.modes_restored = same_modes(program.modes_at_start(), program.modes());
  run.errors = contents_of(errors_path);
  std::remove(errors_path.c_str());
  return run;
}

// Below the smallest address space the program runs in, down to where the
// dynamic loader cannot even start it: every limit ends with the line, or
// before the program's own code runs at all (the loader's status 127).
TEST(ProgramOnPty, EveryAddressSpaceTooSmallEndsWithTheLine) {
  rlim_t enough = 1024, too_little = 0;  // in kB
  while (!run_limited(enough).menu_shown) {
    too_little = enough;
    enough *= 2;
    ASSERT_LT(enough, 1u << 22) << "the program does not run in 4 GB";
  }
  while (enough - too_little > 8) {
    const rlim_t middle = (enough + too_little) / 2;
    (run_limited(middle).menu_shown ? enough : too_little) = middle;
  }
  report("the smallest address space the session runs in: " + std::to_string(enough) + " kB");
  constexpr rlim_t step = 8, span = 512;
  std::map<std::string, std::vector<rlim_t>> endings;
  for (rlim_t kb = enough - step; kb + span >= enough && kb >= step; kb -= step) {
    const SessionRun run = run_limited(kb);
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    EXPECT_TRUE(run.modes_restored);
    const bool before_main = run.ending == exited_with(127);
    if (!before_main && run.ending != exited_with(0)) {
      EXPECT_EQ(run.ending, exited_with(1)) << describe(run);
      EXPECT_EQ(run.errors, out_of_memory_line) << describe(run);
    }
    endings[before_main ? "the loader's status 127" : describe(run)].push_back(kb);
  }
  for (const auto& [ending, limits] : endings)
    report("ulimit -v " + std::to_string(limits.back()) + ".." + std::to_string(limits.front()) + " kB (" +
           std::to_string(limits.size()) + " limits): " + ending);
}

}  // namespace
