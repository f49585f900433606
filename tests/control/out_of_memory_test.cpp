// The session with an allocation failing at every point where it
// allocates, once and from there on: it ends by giving the console back
// with status 1 and one line on standard error, or, where the failure
// costs nothing, as it would have. This executable replaces operator new
// for the purpose, so that it runs in every edition's build.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "console/headless/backend.hpp"
#include "control/program.hpp"

namespace {

// The allocations counted while armed, and the one that fails first.
bool armed = false;
bool failing_from = false;  // and every one after it
std::size_t counted = 0;
std::size_t fail_at = 0;

void* allocate(std::size_t size) {
  if (armed) {
    ++counted;
    if (counted == fail_at || (failing_from && counted > fail_at)) throw std::bad_alloc();
  }
  if (void* const block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace control {
namespace {

// The scripted keyboard; its end keeps the last screen without allocating.
class Keyboard final : public console::Backend {
 public:
  console::HeadlessBackend script;
  std::optional<console::Screen> final_screen;
  int finished = 0;

  bool screen_fits() override { return script.screen_fits(); }
  void present(const console::Screen& screen, bool whole) override { script.present(screen, whole); }
  void show_notice() override { script.show_notice(); }
  Woken wait(Clock::time_point deadline, console::KeyBuffer& keys) override { return script.wait(deadline, keys); }
  Clock::time_point now() const override { return script.now(); }
  void start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) override {
    script.start_tone(hz, duration);
  }
  void stop_tone() override { script.stop_tone(); }
  void finish(const console::Screen& screen) override {
    final_screen.emplace(screen);
    ++finished;
  }
};

struct Ended {
  int status = -1;
  bool threw = false;
  std::string errors;
  int finished = 0;
  std::size_t allocations = 0;
};

// Formula a, the menu in colour, and Esc.
Ended run_with(std::size_t fail, bool from) {
  Keyboard keyboard;
  keyboard.script.type_text("a1\r5\r9\re\x1b");
  Ended ended;
  testing::internal::CaptureStderr();
  counted = 0;
  fail_at = fail;
  failing_from = from;
  armed = true;
  try {
    ended.status = run_session(keyboard);
  } catch (...) {
    ended.threw = true;
  }
  armed = false;
  ended.allocations = counted;
  ended.errors = testing::internal::GetCapturedStderr();
  ended.finished = keyboard.finished;
  return ended;
}

TEST(Session, AFailedAllocationAnywhereGivesTheConsoleBackWithOneLine) {
  const Ended whole = run_with(0, false);
  ASSERT_FALSE(whole.threw);
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.allocations, 0u);
  std::printf("[ figure   ] allocations in the session: %zu\n", whole.allocations);
  for (const bool from : {false, true}) {
    for (std::size_t at = 1; at <= whole.allocations; ++at) {
      SCOPED_TRACE((from ? "every allocation from number " : "allocation number ") + std::to_string(at));
      const Ended ended = run_with(at, from);
      ASSERT_FALSE(ended.threw) << "the failure escaped the session";
      EXPECT_EQ(ended.finished, 1) << "the console is given back once";
      EXPECT_EQ(ended.status, 1);
      EXPECT_EQ(ended.errors, "progresija: out of memory\n");
    }
  }
}

}  // namespace
}  // namespace control
