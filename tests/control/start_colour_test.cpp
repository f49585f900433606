// The first menu's colour on a real terminal backend: the default
// foreground the terminal tells (OSC 10), the nearest readable PC colour,
// or light gray where it tells none.
#include <gtest/gtest.h>

#include <string>

#include "console/posix/backend.hpp"
#include "control/program.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/vt_emulator.hpp"

namespace {

using Terminal = console::posix::TerminalBackend;

constexpr const char* device_attributes_answer = "\033[?62;22c";

struct StartColour : ::testing::Test {
  testing_pty::Pty pty{testing_pty::Size{80, 25}};

  void type(std::string_view bytes) { ASSERT_TRUE(pty.type(bytes)); }
};

TEST_F(StartColour, TheTerminalIsAskedItsForegroundBeforeTheDeviceAttributes) {
  type(device_attributes_answer);
  {
    Terminal terminal(pty.slave(), pty.slave());
    terminal.finish(console::Screen{});
  }
  const std::string sent = pty.output();
  const std::size_t asked = sent.find("\033]10;?\033\\");
  ASSERT_NE(asked, std::string::npos);
  EXPECT_LT(asked, sent.find("\033[c"));
}

TEST_F(StartColour, IsWhatTheTerminalTellsAsTheNearestReadablePcColour) {
  struct Case {
    const char* name;
    std::string answers;
    int expected;
  };
  const Case cases[] = {
      {"green", std::string("\033]10;rgb:0000/aaaa/0000\033\\") + device_attributes_answer, console::green},
      {"white in two digits", std::string("\033]10;rgb:ff/ff/ff\a") + device_attributes_answer, console::white},
      {"black, a light theme's", std::string("\033]10;rgb:0000/0000/0000\033\\") + device_attributes_answer,
       console::light_gray},
      {"nothing told", device_attributes_answer, console::light_gray},
      {"no answer at all", "", console::light_gray},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_pty::Pty own{testing_pty::Size{80, 25}};
    ASSERT_TRUE(own.type(c.answers));
    Terminal terminal(own.slave(), own.slave());
    EXPECT_EQ(terminal.start_colours(), (console::Colours{static_cast<std::uint8_t>(c.expected), console::black}));
    terminal.finish(console::Screen{});
  }
}

// The whole program: a green-on-blue start gives the first menu in green on
// black, and keys typed with the answers are kept.
TEST_F(StartColour, TheFirstMenuIsDrawnInItAndKeysTypedMeanwhileAreKept) {
  type(std::string("\033]10;rgb:0000/aaaa/0000\033\\") + device_attributes_answer + "\033");
  Terminal terminal(pty.slave(), pty.slave());
  EXPECT_EQ(control::run_session(terminal), 0);
  testing_vt::VtEmulator vt(80, 25);
  vt.feed(pty.output());
  EXPECT_TRUE(vt.unknown().empty());
  EXPECT_EQ(vt.row_text(1).substr(34, 20), "Izvelieties formulu!");
  EXPECT_EQ(vt.cell(35, 1), (testing_vt::VtCell{U'I', 32, 40}));
  EXPECT_EQ(vt.cell(3, 5).fg, 32);
}

}  // namespace
