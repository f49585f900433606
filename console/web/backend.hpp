#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "console/core/backend.hpp"
#include "console/web/paint.hpp"

namespace console::web {

// The console in a browser page: the screen painted into a canvas and
// mirrored as text, keys from the page's keyboard events, the tone through
// Web Audio. The program's waits become waits of the page: the program's
// stack is put aside (Asyncify) while the page runs its events, so nothing
// runs between keys but the cursor's blink. The page scales the screen to
// its window, so the screen always fits. At the end the page says so and
// starts the program again on the next key.
class PageBackend final : public Backend {
 public:
  PageBackend();

  bool screen_fits() override { return true; }
  void present(const Screen& screen, bool whole) override;
  void show_notice() override {}
  Woken wait(Clock::time_point deadline, KeyBuffer& keys) override;
  void start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) override;
  void stop_tone() override;
  void finish(const Screen& screen) override;

 private:
  void paint(const Screen& screen);
  // The text of each changed row, for the page's text mirror.
  void mirror_rows(const Screen& screen, const Rect& changed);

  Frame frame_;
  std::uint64_t painted_mark_ = 0;  // the cells_mark() of the screen the frame shows
};

}  // namespace console::web
