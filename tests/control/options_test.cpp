// The options answered without the screen: which arguments ask for the
// version or the help, and what is written for each.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "control/command_line.hpp"

namespace {

using control::CommandLineRequest;

TEST(CommandLineOptions, OnlyTheExactLongOptionsAreAnswered) {
  struct Case {
    std::vector<const char*> arguments;
    CommandLineRequest expected;
  };
  // The first argument that exactly matches an option decides: "-x" is passed over, and of
  // "--help" and "--version" whichever stands first wins. Short forms, other case, a longer word
  // and an empty argument all mean run.
  const std::array cases = {
      Case{{}, CommandLineRequest::run},
      Case{{"--version"}, CommandLineRequest::version},
      Case{{"--help"}, CommandLineRequest::help},
      Case{{"-x", "--help", "more"}, CommandLineRequest::help},
      Case{{"--help", "--version"}, CommandLineRequest::help},
      Case{{"--version", "--help"}, CommandLineRequest::version},
      Case{{"-v", "-h", "-V", "version", "help"}, CommandLineRequest::run},
      Case{{"--versions", "--help=all", "--VERSION", "---help", ""}, CommandLineRequest::run},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep an empty argument visible in a failure message, as [].
    for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
    EXPECT_EQ(control::command_line_request(c.arguments), c.expected) << shown;
  }
}

// Gives back what was written for the request by reading it from a temporary file. ASSERT_NE
// cannot be used in a function that returns a value, hence the explicit return on null.
std::string answer(CommandLineRequest request) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  EXPECT_TRUE(control::write_command_line_answer(request, file));
  // A stream must be repositioned between writing and reading.
  std::rewind(file);
  std::string text;
  // An int holds EOF apart from every byte value.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(CommandLineOptions, VersionIsOneLineWithTheProjectsVersion) {
  EXPECT_EQ(answer(CommandLineRequest::version), "progresija " PROGRESIJA_PROJECT_VERSION "\n");
}

TEST(CommandLineOptions, HelpIsAShortUsageNamingBothOptions) {
  const std::string help = answer(CommandLineRequest::help);
  // Searching backwards from position 0 can match only at the very start.
  EXPECT_EQ(help.rfind("Usage: progresija [--help | --version]\n", 0), 0u) << help;
  EXPECT_NE(help.find("  --version  print the version and exit\n"), std::string::npos) << help;
  EXPECT_NE(help.find("Any other argument is ignored.\n"), std::string::npos) << help;
  std::istringstream lines(help);
  int count = 0;
  // getline drops the newline, so 79 counts the text alone.
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_LE(count, 12);
}

}  // namespace
