#include "console/web/backend.hpp"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "console/core/keyboard.hpp"
#include "console/web/keys.hpp"
#include "console/web/paint.hpp"

// The page's side, in page.js.
EM_JS(void, page_paint, (const std::uint8_t* rgba, int x, int y, int width, int height),
      { page.paint(rgba, x, y, width, height); });
EM_JS(void, page_set_line, (int row, const char* utf8), { page.setLine(row, UTF8ToString(utf8)); });
EM_JS(void, page_set_cursor, (int column, int row, int rgb), { page.setCursor(column, row, rgb); });
EM_JS(void, page_sound, (int hz), { page.sound(hz); });
EM_JS(void, page_nosound, (), { page.nosound(); });
EM_JS(void, page_show_ended, (), { page.showEnded(); });
EM_ASYNC_JS(void, page_next_key, (), { await page.nextKey(); });

namespace console::web {
namespace {

// Keys that arrived from the page since the program last looked at the
// keyboard. It holds as many as the keyboard buffer they go on to, and drops
// keys as that one does.
KeyBuffer arrived_keys;

}  // namespace

PageBackend::PageBackend() {
  arrived_keys.clear();
  arrived_keys.take_interrupt();
  arrived_keys.take_overflow();
}

void PageBackend::present(const Screen& screen, bool) { paint(screen); }

Backend::Woken PageBackend::wait(Clock::time_point deadline, KeyBuffer& keys) {
  arrived_keys.keep_keys_that_act(keys.keys_that_act());
  if (deadline == Clock::time_point::max()) {
    while (arrived_keys.empty() && !arrived_keys.interrupted()) page_next_key();
  } else if (deadline != look_only) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    emscripten_sleep(static_cast<unsigned>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
  }
  keys.take_all_from(arrived_keys);
  return {};
}

void PageBackend::start_tone(unsigned hz, std::optional<std::chrono::milliseconds>) {
  page_sound(static_cast<int>(hz));
}

void PageBackend::stop_tone() { page_nosound(); }

void PageBackend::finish(const Screen& screen) {
  page_nosound();
  paint(screen);
  page_show_ended();
}

void PageBackend::paint(const Screen& screen) {
  // After no write the frame already shows the screen's cells.
  if (screen.cells_mark() != painted_mark_) {
    const Rect changed = frame_.paint(screen);
    if (!changed.empty()) {
      page_paint(frame_.rgba(), changed.x, changed.y, changed.width, changed.height);
      mirror_rows(screen, changed);
    }
    painted_mark_ = screen.cells_mark();
  }
  page_set_cursor(screen.cursor_column(), screen.cursor_row(), cursor_rgb(screen));
}

void PageBackend::mirror_rows(const Screen& screen, const Rect& changed) {
  const int first = changed.y / glyph_height + 1;
  const int last = (changed.y + changed.height) / glyph_height;
  for (int row = first; row <= last; ++row) page_set_line(row, row_text_utf8(screen, row).c_str());
}

}  // namespace console::web

// Where the page writes the KeyboardEvent.code of a key before passing it
// to progresija_key (the longest is "NumpadMultiply"), and right after it,
// key_name_capacity bytes on, its KeyboardEvent.key (empty for pasted
// text). A longer name is cut short, and then names no key of interest.
constexpr int key_name_capacity = 32;
char key_names[2][key_name_capacity];

extern "C" EMSCRIPTEN_KEEPALIVE char* progresija_key_name() { return key_names[0]; }
extern "C" EMSCRIPTEN_KEEPALIVE int progresija_key_name_capacity() { return key_name_capacity; }

// Called by the page for each key pressed: `code` is KeyboardEvent.code,
// `character` the code point of KeyboardEvent.key when that is one
// character, else 0. Returns 1 when the key gives a PC key code (it is then
// waiting for the program), 0 for keys that give none (Shift alone, keys a
// PC lacks that type nothing).
extern "C" EMSCRIPTEN_KEEPALIVE int progresija_key(const char* code, int character, int modifiers, int locks) {
  const std::optional<console::key::Code> pc_code =
      console::web::code_of_key(code, key_names[1], static_cast<char32_t>(character), modifiers, locks);
  if (!pc_code) return 0;
  console::web::arrived_keys.push_back(*pc_code);
  return 1;
}

namespace console {

std::unique_ptr<Backend> open_backend() { return std::make_unique<web::PageBackend>(); }

}  // namespace console
