// The session: however the program ends, the console is given back, and
// only memory running out says anything on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "console/headless/backend.hpp"
#include "control/program.hpp"
#include "tests/support/forwarding_backend.hpp"

namespace control {
namespace {

namespace key = console::key;

// The scripted keyboard, where memory runs out at the first wait for a key
// when told to.
class Keyboard final : public testing_support::ForwardingBackend {
 public:
  console::HeadlessBackend script;
  bool memory_runs_out = false;

  Keyboard() : ForwardingBackend(script) {}
  Woken wait(Clock::time_point deadline, console::KeyBuffer& keys) override {
    if (memory_runs_out && deadline == Clock::time_point::max()) throw std::bad_alloc();
    return ForwardingBackend::wait(deadline, keys);
  }
};

TEST(Session, EveryEndingGivesTheConsoleBack) {
  struct Case {
    const char* name;
    bool keys;  // Esc arrives; otherwise the keys run out
    bool memory_runs_out;
    int status;
    const char* errors;
  };
  const Case cases[] = {
      {"Esc", true, false, 0, ""},
      {"the console went away", false, false, 129, ""},
      {"memory ran out", false, true, EXIT_FAILURE, "progresija: out of memory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keyboard keyboard;
    if (c.keys) keyboard.script.type(key::esc, std::chrono::milliseconds(100));
    keyboard.memory_runs_out = c.memory_runs_out;
    testing::internal::CaptureStderr();
    int status = -1;
    EXPECT_NO_THROW(status = run_session(keyboard));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(errors, c.errors);
    ASSERT_TRUE(keyboard.script.final_screen().has_value()) << "the console was not given back";
    EXPECT_EQ(keyboard.script.final_screen()->row_text(1).substr(34, 20), "Izvelieties formulu!");
  }
}

}  // namespace
}  // namespace control
