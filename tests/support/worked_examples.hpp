#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/screen.hpp"

namespace testing_support {

// One screen of the worked-examples table that every edition is checked
// against: what is typed into a freshly started program, and the screen it
// then shows.
struct WorkedExample {
  std::string name;
  std::string typed;                            // the bytes a terminal sends for the keys
  std::array<std::string, console::rows> rows;  // without trailing blanks
};

const std::vector<WorkedExample>& worked_examples();

// The example called `name`; a test that names a missing one fails loudly.
const WorkedExample& worked_example(std::string_view name);

}  // namespace testing_support
