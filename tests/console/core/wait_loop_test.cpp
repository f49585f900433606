// How the program waits, the same on every backend: against the headless
// one, whose window can be made too small for a while.
#include "console/core/wait_loop.hpp"

#include <gtest/gtest.h>

#include "console/core/console.hpp"
#include "console/core/exit_status.hpp"
#include "console/headless/backend.hpp"
#include "tests/support/forwarding_backend.hpp"

namespace console {
namespace {

using std::chrono::milliseconds;
using Tones = std::vector<HeadlessBackend::Tone>;

// While the notice shows nothing goes on: a key typed meanwhile waits, and
// its beep sounds once the screen is back, shown whole.
TEST(WaitLoop, KeysWaitWhileTheNoticeShowsAndActOnceTheScreenIsBack) {
  HeadlessBackend keyboard;
  Console con(keyboard);
  keyboard.make_window_small(milliseconds(0), milliseconds(500));
  keyboard.type(key::a, milliseconds(100));
  EXPECT_EQ(con.bioskey(1), key::a) << "the key that came during the notice";
  EXPECT_EQ(keyboard.elapsed(), milliseconds(500)) << "looked at only once the window had room";
  EXPECT_EQ(keyboard.notices(), 1);
  EXPECT_EQ(keyboard.whole_frames(), 1);
  con.sound(beep_hz);
  con.delay(200);
  con.nosound();
  EXPECT_EQ(keyboard.tones(), (Tones{{beep_hz, milliseconds(500), milliseconds(200)}}));
}

// A tone asked for while the window is too small waits for the screen too.
TEST(WaitLoop, AToneWaitsForTheScreenItFollows) {
  HeadlessBackend keyboard;
  Console con(keyboard);
  keyboard.make_window_small(milliseconds(0), milliseconds(300));
  con.sound(440);
  con.delay(100);
  con.nosound();
  EXPECT_EQ(keyboard.tones(), (Tones{{440, milliseconds(300), milliseconds(100)}}));
  EXPECT_EQ(keyboard.delays(), std::vector<milliseconds>{milliseconds(100)});
}

// Ctrl-C is no key the program reads: wherever it waits, it ends by Quit
// with the status of an interrupt, and it is never lost to a full buffer.
TEST(WaitLoop, CtrlCEndsTheProgramWhereverItWaits) {
  struct Case {
    const char* name;
    void (*wait)(Console&);
  };
  const Case cases[] = {
      {"a peek", [](Console& con) { con.bioskey(1); }},
      {"a wait for a key", [](Console& con) { con.bioskey(0); }},
      {"a delay", [](Console& con) { con.delay(200); }},
      {"line input", [](Console& con) { con.read_line(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend keyboard;
    Console con(keyboard);
    for (std::size_t k = 0; k < KeyBuffer::capacity; ++k) keyboard.type(0x2D78);
    keyboard.type(key::ctrl_c);
    try {
      for (int tries = 0; tries < 3; ++tries) c.wait(con);
      ADD_FAILURE() << "no Quit";
    } catch (const Quit& quit) {
      EXPECT_EQ(quit.status, exit_status::interrupted);
    }
  }
}

// Counts the looks at the keyboard that wait for no time.
class CountedLooks final : public testing_support::ForwardingBackend {
 public:
  HeadlessBackend script;
  int looks = 0;
  CountedLooks() : ForwardingBackend(script) {}
  Woken wait(Clock::time_point deadline, KeyBuffer& keys) override {
    if (deadline == look_only) ++looks;
    return ForwardingBackend::wait(deadline, keys);
  }
};

// A delay ends with a look of its own: the peek right after it asks the
// backend nothing more, the one after that does.
TEST(WaitLoop, TheFirstPeekAfterADelayIsTheDelaysOwnLook) {
  CountedLooks keyboard;
  Console con(keyboard);
  keyboard.script.type(key::b, milliseconds(100));
  con.delay(200);
  EXPECT_EQ(con.bioskey(0), key::b) << "the key typed during the delay";
  con.delay(200);
  EXPECT_EQ(con.bioskey(1), 0);
  EXPECT_EQ(keyboard.looks, 0);
  EXPECT_EQ(con.bioskey(1), 0);
  EXPECT_EQ(keyboard.looks, 1);
}

}  // namespace
}  // namespace console
