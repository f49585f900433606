/*
 * Holds the presented screen by address and copies it only when a frame is kept.
 */
#include "console/headless/paint.hpp"

namespace console::headless {

void PaintRecord::present(const Screen& screen, bool whole) {
  shown_ = &screen;
  if (whole) ++whole_frames_;
}

void PaintRecord::keep_frame() {
  if (shown_ != nullptr) frames_.push_back(*shown_);
}

}  // namespace console::headless
