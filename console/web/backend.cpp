// The console in a browser page: the screen painted into a canvas and
// mirrored as text, keys from the page's keyboard events, the tone through
// Web Audio. The program's waits become waits of the page: the program's
// stack is put aside (Asyncify) while the page runs its events, so nothing
// runs between keys but the cursor's blink.
#include "console/core/backend.hpp"

#include <emscripten.h>

#include <chrono>
#include <cstddef>
#include <deque>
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
// keyboard. It holds as many as the keyboard buffer they go on to, which
// has the say on what is dropped; beyond that (never reached by typing)
// keys are dropped here.
class ArrivedKeys {
 public:
  static constexpr std::size_t capacity = KeyBuffer::capacity;

  void add(key::Code code) {
    if (codes_.size() < capacity) codes_.push_back(code);
  }
  void move_to(KeyBuffer& keys) {
    keys.append(codes_.begin(), codes_.end());
    codes_.clear();
  }
  bool empty() const { return codes_.empty(); }
  void clear() { codes_.clear(); }

 private:
  std::deque<key::Code> codes_;
};

ArrivedKeys arrived_keys;

class Page final : public Backend {
 public:
  Page() { arrived_keys.clear(); }

  void poll_keys(const Screen& screen, KeyBuffer& keys) override {
    present(screen);
    arrived_keys.move_to(keys);
  }

  void wait_for_key(const Screen& screen, KeyBuffer& keys) override {
    present(screen);
    while (arrived_keys.empty()) page_next_key();
    arrived_keys.move_to(keys);
  }

  void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) override {
    present(screen);
    emscripten_sleep(static_cast<unsigned>(duration.count()));
    arrived_keys.move_to(keys);
  }

  void sound(unsigned hz) override { page_sound(static_cast<int>(hz)); }
  void nosound() override { page_nosound(); }

  void finish(const Screen& screen) override {
    page_nosound();
    present(screen);
    page_show_ended();
  }

 private:
  void present(const Screen& screen) {
    const Rect changed = frame_.paint(screen);
    if (!changed.empty()) {
      page_paint(frame_.rgba(), changed.x, changed.y, changed.width, changed.height);
      mirror_rows(screen, changed);
    }
    page_set_cursor(screen.cursor_column(), screen.cursor_row(), cursor_rgb(screen));
  }

  // The text of each changed row, for the page's text mirror.
  void mirror_rows(const Screen& screen, const Rect& changed) {
    const int first = changed.y / glyph_height + 1;
    const int last = (changed.y + changed.height) / glyph_height;
    for (int row = first; row <= last; ++row) page_set_line(row, row_text_utf8(screen, row).c_str());
  }

  Frame frame_;
};

}  // namespace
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
  console::web::arrived_keys.add(*pc_code);
  return 1;
}

namespace console {

std::unique_ptr<Backend> open_backend() { return std::make_unique<web::Page>(); }

}  // namespace console
