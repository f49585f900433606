// --version and --help run on a real terminal: the answer is all the
// program writes there, no query, no screen, and the terminal's modes are
// never changed.

#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <string>

#include "tests/support/pty.hpp"

namespace {

using testing_pty::Ending;
using testing_pty::Millis;
using testing_pty::Options;
using testing_pty::ProgramOnPty;

TEST(ProgramOnPty, VersionAndHelpAnswerWithoutTouchingTheTerminal) {
  struct Case {
    const char* option;
    std::string first_line;
  };
  for (const Case& c : {Case{"--version", "progresija " PROGRESIJA_PROJECT_VERSION "\r\n"},
                        Case{"--help", "Usage: progresija [--help | --version]\r\n"}}) {
    SCOPED_TRACE(c.option);
    // Nothing answers the start-up query, so a program that sent it would
    // show it in its output.
    ProgramOnPty program({PROGRESIJA_PROGRAM, "-x", c.option}, Options{.answering = testing_pty::Answering::nothing});
    const termios before = program.modes_at_start();
    const std::optional<Ending> ending = program.wait_for_end(Millis{5000});
    ASSERT_TRUE(ending.has_value()) << "the program did not end";
    EXPECT_EQ(*ending, testing_pty::exited_with(0)) << testing_pty::describe(*ending);
    program.read_until_quiet(Millis{20});
    const std::string& output = program.output();
    EXPECT_EQ(output.rfind(c.first_line, 0), 0u) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape sequence was written: " << output;
    EXPECT_TRUE(testing_pty::same_modes(before, program.modes())) << "the terminal's modes changed";
  }
}

}  // namespace
