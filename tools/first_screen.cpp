// Draws the program's first screen as the page paints it, when the page is
// built: the page shows this picture while its WebAssembly is still being
// compiled, and the program, once it runs, paints the same pixels over it.
// Runs the program on the headless console up to its first wait for a key
// and writes, as JSON, the cursor, the 25 lines of the text mirror, the VGA
// palette and the pixels as one hexadecimal digit each, the index of their
// colour in it.
//   first_screen OUTPUT.json
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/headless/backend.hpp"
#include "console/web/paint.hpp"
#include "control/program.hpp"

namespace {

using namespace console;

std::string json_string(const std::string& utf8) {
  std::string quoted = "\"";
  for (const char ch : utf8) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    if (static_cast<unsigned char>(ch) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(ch));
      quoted += escape;
    } else {
      quoted += ch;
    }
  }
  return quoted + '"';
}

int palette_index(std::uint32_t rgb) {
  for (std::size_t index = 0; index < web::vga_palette.size(); ++index)
    if (web::vga_palette[index] == rgb) return static_cast<int>(index);
  return 0;
}

std::string json_of(const Screen& screen) {
  web::Frame frame;
  frame.paint(screen);
  std::string json = "{\"cursor\":[" + std::to_string(screen.cursor_column()) + "," +
                     std::to_string(screen.cursor_row()) + "," + std::to_string(web::cursor_rgb(screen)) +
                     "],\"lines\":[";
  for (int row = 1; row <= rows; ++row) json += (row > 1 ? "," : "") + json_string(web::row_text_utf8(screen, row));
  json += "],\"palette\":[";
  for (std::size_t index = 0; index < web::vga_palette.size(); ++index)
    json += (index > 0 ? "," : "") + std::to_string(web::vga_palette[index]);
  json += "],\"width\":" + std::to_string(web::frame_width) + ",\"height\":" + std::to_string(web::frame_height) +
          ",\"pixels\":\"";
  static constexpr char hex_digits[] = "0123456789abcdef";
  for (int y = 0; y < web::frame_height; ++y)
    for (int x = 0; x < web::frame_width; ++x) json += hex_digits[palette_index(frame.pixel(x, y))];
  return json + "\"}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: first_screen OUTPUT.json\n");
    return 2;
  }
  // No keys: the program waits for the first one on its first screen, and
  // the headless console ends it there.
  HeadlessBackend no_keys;
  control::run_session(no_keys);
  if (no_keys.frames().empty()) {
    std::fprintf(stderr, "first_screen: the program never waited for a key\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string json = json_of(no_keys.frames().front());
  const bool written = std::fwrite(json.data(), 1, json.size(), out) == json.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
