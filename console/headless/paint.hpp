#pragma once

#include <optional>
#include <vector>

#include "console/core/screen.hpp"

namespace console::headless {

// What the headless backend records of what it is given to show: the
// screens shown while the program waited for a key, how often the notice
// and a whole screen were shown, and the screen at the end.
class PaintRecord {
 public:
  void present(const Screen& screen, bool whole);
  void show_notice() { ++notices_; }
  // Keeps the screen shown now, if any, as a frame the program waits at.
  void keep_frame();
  void finish(const Screen& screen) { final_screen_ = screen; }

  int notices() const { return notices_; }
  int whole_frames() const { return whole_frames_; }
  const std::vector<Screen>& frames() const { return frames_; }
  const std::optional<Screen>& final_screen() const { return final_screen_; }

 private:
  const Screen* shown_ = nullptr;
  std::vector<Screen> frames_;
  std::optional<Screen> final_screen_;
  int notices_ = 0;
  int whole_frames_ = 0;
};

}  // namespace console::headless
