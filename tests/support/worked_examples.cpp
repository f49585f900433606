/*
 * Turns a text table embedded in the program into a list of examples. A "screen " line opens an
 * example, and the keys and row lines after it fill in the one opened last. Lookup by name scans
 * that list and throws when nothing matches.
 */
#include "tests/support/worked_examples.hpp"

#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

// The table's text, embedded by the build so that the tests need no files
// wherever they run (under wine, under node).
constexpr std::string_view table_text =
#include "worked_examples_table.inc"
    ;

std::string bytes_of_key(const std::string& token) {
  if (token == "Enter") return "\r";
  if (token == "Space") return " ";
  if (token == "Esc") return "\x1b";
  if (token == "Backspace") return "\x7f";
  // Size counts bytes, so a character that takes several in UTF-8 is rejected as unknown.
  if (token.size() == 1) return token;
  throw std::runtime_error("worked examples: unknown key " + token);
}

// Whitespace only separates tokens, so a typed blank must be spelled out: "a Space Enter" gives "a
// \r".
std::string bytes_of_keys(const std::string& keys) {
  std::istringstream tokens(keys);
  std::string token, bytes;
  while (tokens >> token) bytes += bytes_of_key(token);
  return bytes;
}

void add_row(WorkedExample& example, const std::string& line) {
  const auto bar = line.find('|');
  const int row = std::stoi(line.substr(0, bar));
  // Table rows count from 1: "3|abc" lands in rows[2]. Checking first keeps the index inside the
  // array.
  if (row < 1 || row > console::rows) throw std::runtime_error("worked examples: bad row " + line);
  example.rows[row - 1] = line.substr(bar + 1);
}

std::vector<WorkedExample> parse(std::string_view text) {
  std::vector<WorkedExample> examples;
  std::istringstream lines{std::string(text)};
  std::string line;
  const std::string screen_word = "screen ", keys_word = "keys";
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind(screen_word, 0) == 0) {
      examples.push_back({line.substr(screen_word.size()), {}, {}});
    } else if (examples.empty()) {
      throw std::runtime_error("worked examples: a line before the first screen: " + line);
    } else if (line.rfind(keys_word, 0) == 0) {
      // Assigns rather than appends, so a second keys line replaces the first.
      examples.back().typed = bytes_of_keys(line.substr(keys_word.size()));
    } else {
      add_row(examples.back(), line);
    }
  }
  return examples;
}

}  // namespace

const std::vector<WorkedExample>& worked_examples() {
  // Parsed on the first call only; returned references stay valid until static destruction.
  static const std::vector<WorkedExample> examples = parse(table_text);
  return examples;
}

const WorkedExample& worked_example(std::string_view name) {
  for (const WorkedExample& example : worked_examples())
    if (example.name == name) return example;
  throw std::runtime_error("worked examples: no screen " + std::string(name));
}

}  // namespace testing_support
