// A helper for the end-to-end tests of the Windows edition under wine. It
// reads what a console really holds, since wine's terminal bridge draws
// some colours wrongly while the console buffer has them right.
//
//   console_probe run DIR PROGRAM [COLUMNS ROWS]
//                                   runs PROGRAM in this console, made
//                                   COLUMNS x ROWS first if given (in the
//                                   colour PROBE_START_ATTRIBUTE if set), noting its
//                                   process id (DIR/pid), the console's modes,
//                                   colours, size and title before and after
//                                   (DIR/before, DIR/after), its exit status
//                                   (DIR/status) and the console once it has
//                                   ended (DIR/final.text, .attr)
//   console_probe dump PID FILE     attaches to the console of process PID
//                                   and writes its window: FILE.text,
//                                   FILE.attr, and its title: FILE.title
//   console_probe resize PID COLUMNS ROWS
//                                   attaches to the console of process PID
//                                   and makes it COLUMNS x ROWS
//
// A dump holds the 25 rows of 80 cells from the window's top-left:
// FILE.text the characters as UTF-8 (trailing blanks kept), FILE.attr each
// cell's attribute as two hex digits, and a last line "cursor X Y" counted
// from 1 at the window's top-left.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr DWORD attach_tries = 50;
constexpr DWORD attach_retry_ms = 20;

std::string utf8_of(wchar_t c) {
  char bytes[8];
  const int count = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
  return std::string(bytes, count > 0 ? count : 0);
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

HANDLE open_console_output() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// The console window's title, as UTF-8.
std::string console_title() {
  std::array<wchar_t, 1024> title{};
  const DWORD length = GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
  std::string text;
  for (DWORD i = 0; i < length; ++i) text += utf8_of(title[i]);
  return text;
}

HANDLE open_console_input() {
  return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

bool dump_console(const std::string& file) {
  const HANDLE output = open_console_output();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) return false;
  std::array<CHAR_INFO, screen_columns * screen_rows> cells{};
  SMALL_RECT area{info.srWindow.Left, info.srWindow.Top, static_cast<SHORT>(info.srWindow.Left + screen_columns - 1),
                  static_cast<SHORT>(info.srWindow.Top + screen_rows - 1)};
  if (!ReadConsoleOutputW(output, cells.data(), COORD{screen_columns, screen_rows}, COORD{0, 0}, &area)) return false;
  std::string text, attributes;
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      const CHAR_INFO& cell = cells[row * screen_columns + column];
      text += utf8_of(cell.Char.UnicodeChar == 0 ? L' ' : cell.Char.UnicodeChar);
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(cell.Attributes & 0xFF));
      attributes += hex;
    }
    text += '\n';
    attributes += '\n';
  }
  char cursor[64];
  std::snprintf(cursor, sizeof cursor, "cursor %d %d\n", info.dwCursorPosition.X - info.srWindow.Left + 1,
                info.dwCursorPosition.Y - info.srWindow.Top + 1);
  attributes += cursor;
  CloseHandle(output);
  return write_file(file + ".text", text) && write_file(file + ".attr", attributes) &&
         write_file(file + ".title", console_title() + "\n");
}

// Runs `act` on the console of process `pid`: 0 when it did what it should.
template <typename Act>
int on_console_of(DWORD pid, Act act) {
  FreeConsole();
  for (DWORD attempt = 0; attempt < attach_tries; ++attempt) {
    if (AttachConsole(pid)) {
      const bool done = act();
      FreeConsole();
      return done ? 0 : 1;
    }
    Sleep(attach_retry_ms);
  }
  std::fprintf(stderr, "console_probe: no console of process %lu to attach to\n", static_cast<unsigned long>(pid));
  return 1;
}

// The console's modes, colours, cursor shape, sizes and title: what a
// program must leave as it found them. The window's place in the buffer is
// left out: it follows the cursor, which a program leaves below its screen.
std::string console_state() {
  const HANDLE input = open_console_input();
  const HANDLE output = open_console_output();
  DWORD input_mode = 0, output_mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleMode(input, &input_mode);
  GetConsoleMode(output, &output_mode);
  GetConsoleScreenBufferInfo(output, &info);
  GetConsoleCursorInfo(output, &cursor);
  CloseHandle(input);
  CloseHandle(output);
  char text[320];
  std::snprintf(
      text, sizeof text,
      "input mode %lx\noutput mode %lx\nattribute %x\ncursor size %lu visible %d\nbuffer %dx%d\nwindow %dx%d\n",
      static_cast<unsigned long>(input_mode), static_cast<unsigned long>(output_mode),
      static_cast<unsigned>(info.wAttributes), static_cast<unsigned long>(cursor.dwSize), cursor.bVisible ? 1 : 0,
      info.dwSize.X, info.dwSize.Y, info.srWindow.Right - info.srWindow.Left + 1,
      info.srWindow.Bottom - info.srWindow.Top + 1);
  return text + ("title " + console_title() + "\n");
}

// Makes the console's buffer and window `columns` x `rows`: the window
// first where it shrinks, the buffer first where it grows.
bool resize_console(SHORT columns, SHORT rows) {
  const HANDLE output = open_console_output();
  const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(output, TRUE, &window);
  const bool resized =
      SetConsoleScreenBufferSize(output, COORD{columns, rows}) && SetConsoleWindowInfo(output, TRUE, &window);
  CloseHandle(output);
  return resized;
}

// Ctrl-C and Ctrl-Break reach every process of the console; the program
// under test answers them, this one only waits for it to end.
BOOL WINAPI keep_running(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// With PROBE_START_ATTRIBUTE set (two hex digits), the console starts in
// that colour: every cell of its buffer and the colour written in.
void start_in_colour() {
  const char* const attribute = std::getenv("PROBE_START_ATTRIBUTE");
  if (attribute == nullptr || *attribute == '\0') return;
  const auto colour = static_cast<WORD>(std::strtoul(attribute, nullptr, 16));
  const HANDLE output = open_console_output();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info)) {
    DWORD written = 0;
    FillConsoleOutputAttribute(output, colour, static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y),
                               COORD{0, 0}, &written);
    SetConsoleTextAttribute(output, colour);
  }
  CloseHandle(output);
}

int run(const std::string& dir, const wchar_t* program) {
  SetConsoleCtrlHandler(keep_running, TRUE);
  SetConsoleTitleW(L"console_probe");
  start_in_colour();
  if (!write_file(dir + "/before", console_state())) return 1;
  std::wstring command = L"\"" + std::wstring(program) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "console_probe: cannot start the program\n");
    return 1;
  }
  if (!write_file(dir + "/pid", std::to_string(process.dwProcessId) + "\n")) return 1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const bool noted = write_file(dir + "/after", console_state()) && dump_console(dir + "/final") &&
                     write_file(dir + "/status", std::to_string(status) + "\n");
  return noted ? 0 : 1;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  const auto narrow = [](const wchar_t* wide) {
    std::string text;
    for (const wchar_t* c = wide; *c; ++c) text += utf8_of(*c);
    return text;
  };
  const auto is = [&](const wchar_t* command, int arguments_after) {
    return arguments && count == arguments_after + 2 && std::wcscmp(arguments[1], command) == 0;
  };
  const auto number = [&](int k) { return static_cast<SHORT>(std::wcstol(arguments[k], nullptr, 10)); };
  if (is(L"run", 4)) {
    if (!resize_console(number(4), number(5))) {
      std::fprintf(stderr, "console_probe: cannot make the console %dx%d\n", number(4), number(5));
      return 1;
    }
    return run(narrow(arguments[2]), arguments[3]);
  }
  if (is(L"run", 2)) return run(narrow(arguments[2]), arguments[3]);
  const auto pid = [&] { return static_cast<DWORD>(std::wcstoul(arguments[2], nullptr, 10)); };
  if (is(L"dump", 2)) return on_console_of(pid(), [&] { return dump_console(narrow(arguments[3])); });
  if (is(L"resize", 3)) return on_console_of(pid(), [&] { return resize_console(number(3), number(4)); });
  std::fprintf(stderr,
               "usage: console_probe run DIR PROGRAM [COLUMNS ROWS] | dump PID FILE | resize PID COLUMNS ROWS\n");
  return 2;
}
