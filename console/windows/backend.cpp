#include "console/windows/backend.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "console/core/exit_status.hpp"
#include "console/core/keys.hpp"
#include "console/core/start_colour.hpp"
#include "console/windows/keys.hpp"
#include "console/windows/paint.hpp"

namespace console {

std::unique_ptr<Backend> open_backend() { return std::make_unique<windows::ConsoleBackend>(); }

namespace windows {

static_assert(control_key::right_alt == RIGHT_ALT_PRESSED && control_key::left_alt == LEFT_ALT_PRESSED &&
              control_key::right_ctrl == RIGHT_CTRL_PRESSED && control_key::left_ctrl == LEFT_CTRL_PRESSED &&
              control_key::shift == SHIFT_PRESSED && control_key::num_lock == NUMLOCK_ON &&
              control_key::scroll_lock == SCROLLLOCK_ON && control_key::caps_lock == CAPSLOCK_ON &&
              control_key::enhanced_key == ENHANCED_KEY && virtual_key::menu == VK_MENU);

namespace {

// How many input records one read takes; more wait for the next read.
constexpr DWORD input_batch = 64;

// How often the window is looked at for room while the notice shows.
constexpr DWORD notice_look_ms = 100;

constexpr const wchar_t* title = L"progresija";
// A console's title is shorter than 64 KB.
constexpr std::size_t longest_title = 32768;

// A close, log-off or shut-down event ends the process as soon as its
// handler returns, with no exit status of the program's own. The handler
// holds on for this long instead (Windows allows about five seconds), while
// the program gives the console back and ends by itself.
constexpr DWORD close_grace_ms = 4000;

// Ctrl-C, Ctrl-Break and the console window closing reach the program on a
// thread of their own, through the console control handler. The handler
// only records what happened and wakes the waiting program, which ends
// itself in its own time.
struct ControlEvents {
  std::atomic<int> quit_status{0};
  HANDLE wake = nullptr;  // set when quit_status is
};
ControlEvents control_events;

BOOL WINAPI on_control_event(DWORD event) {
  int status = 0;
  bool closing = false;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: status = exit_status::interrupted; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = exit_status::console_lost;
      closing = true;
      break;
    default: return FALSE;
  }
  int none = 0;
  control_events.quit_status.compare_exchange_strong(none, status);
  SetEvent(control_events.wake);
  if (closing) Sleep(close_grace_ms);
  return TRUE;
}

CHAR_INFO char_info_of(const ConsoleCell& cell) {
  CHAR_INFO info{};
  info.Char.UnicodeChar = static_cast<WCHAR>(cell.character);
  info.Attributes = cell.attribute;
  return info;
}

KeyEvent key_event_of(const KEY_EVENT_RECORD& record) {
  return {.key_down = record.bKeyDown != FALSE,
          .virtual_key = record.wVirtualKeyCode,
          .scan_code = record.wVirtualScanCode,
          .character = static_cast<char16_t>(record.uChar.UnicodeChar),
          .control_state = record.dwControlKeyState};
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace

ConsoleBackend::ConsoleBackend() : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  if (!is_console(input_) || !is_console(output_)) throw NoConsole("standard input and output must be a console");
  if (!GetConsoleMode(input_, &original_input_mode_) || !GetConsoleScreenBufferInfo(output_, &original_))
    throw NoConsole("cannot read the console's modes");
  WORD under_cursor = original_.wAttributes;
  DWORD read = 0;
  if (!ReadConsoleOutputAttribute(output_, &under_cursor, 1, original_.dwCursorPosition, &read) || read != 1)
    under_cursor = original_.wAttributes;
  start_colours_ = colours_of(under_cursor);
  // Text the menu could not be read in on black (a light theme's dark
  // text) gives way to light gray, as in the other editions.
  start_colours_.fg = start_foreground(pc_palette[start_colours_.fg]);
  control_events.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Without it every wait would fail, as if the console had gone away.
  if (control_events.wake == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) throw std::bad_alloc();
    throw NoConsole("cannot create the event that wakes the program's waits");
  }
  take_over();
}

ConsoleBackend::~ConsoleBackend() {
  if (!finished_) give_back();
}

void ConsoleBackend::take_over() {
  // Room for the title first: when memory runs out here, nothing of the
  // console has been changed yet.
  std::wstring found(longest_title, L'\0');
  // Every key reaches the program as a key event: no line editing, no echo,
  // and Ctrl-C as a key rather than a signal. Resizes come as events.
  constexpr DWORD kept = ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;
  SetConsoleMode(input_, (original_input_mode_ & kept) | ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT);
  SetConsoleCtrlHandler(on_control_event, TRUE);
  // A buffer smaller than the screen is made large enough where the
  // console allows it, so that the window can be made large enough; until
  // it is, the notice shows.
  const COORD size = original_.dwSize;
  if (size.X < columns || size.Y < rows)
    buffer_enlarged_ = SetConsoleScreenBufferSize(
                           output_, COORD{std::max<SHORT>(size.X, columns), std::max<SHORT>(size.Y, rows)}) != FALSE;
  // The title is changed only where the old one can be given back.
  SetLastError(ERROR_SUCCESS);  // an empty title reads as 0 too
  const DWORD length = GetConsoleTitleW(found.data(), static_cast<DWORD>(found.size()));
  if (length > 0 || GetLastError() == ERROR_SUCCESS) {
    found.resize(std::min<std::size_t>(length, found.size()));
    original_title_ = std::move(found);
    SetConsoleTitleW(title);
  }
  taken_ = true;
}

void ConsoleBackend::give_back() {
  if (!taken_) return;
  SetConsoleTextAttribute(output_, original_.wAttributes);
  if (buffer_enlarged_) give_buffer_size_back();
  if (original_title_) SetConsoleTitleW(original_title_->c_str());
  SetConsoleMode(input_, original_input_mode_);
  SetConsoleCtrlHandler(on_control_event, FALSE);
  taken_ = false;
}

// The buffer as large as it was found, or as the window is if someone made
// the window larger meanwhile: a buffer wider than its window only adds a
// scroll bar. The window keeps its size, moved into the buffer if it would
// stick out.
void ConsoleBackend::give_buffer_size_back() {
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (!GetConsoleScreenBufferInfo(output_, &now)) return;
  const SMALL_RECT window = now.srWindow;
  const SHORT width = static_cast<SHORT>(window.Right - window.Left + 1);
  const SHORT height = static_cast<SHORT>(window.Bottom - window.Top + 1);
  const COORD size{std::max(original_.dwSize.X, width), std::max(original_.dwSize.Y, height)};
  const SHORT left = std::min<SHORT>(window.Left, static_cast<SHORT>(size.X - width));
  const SHORT top = std::min<SHORT>(window.Top, static_cast<SHORT>(size.Y - height));
  const SMALL_RECT inside{left, top, static_cast<SHORT>(left + width - 1), static_cast<SHORT>(top + height - 1)};
  SetConsoleWindowInfo(output_, TRUE, &inside);
  SetConsoleScreenBufferSize(output_, size);
}

ConsoleBackend::View ConsoleBackend::read_view() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return view_;
  const SMALL_RECT window = info.srWindow;
  return {COORD{window.Left, window.Top}, ConsoleSize{window.Right - window.Left + 1, window.Bottom - window.Top + 1},
          info.dwSize};
}

bool ConsoleBackend::screen_fits() {
  const View view = read_view();
  // A window moved over its buffer shows something else where the screen was.
  if (!(view == view_)) repaint_ = true;
  view_ = view;
  return fits_screen(view_.size);
}

void ConsoleBackend::present(const Screen& screen, bool whole) {
  if (whole || !screen_drawn_at_ || repaint_) repaint_whole(screen);
  repaint_ = false;
  // After no write the console already shows the screen's cells.
  if (screen.cells_mark() != painted_mark_) write_changed_cells(screen);
  painted_mark_ = screen.cells_mark();
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(view_.origin.X + screen.cursor_column() - 1),
                                          static_cast<SHORT>(view_.origin.Y + screen.cursor_row() - 1)});
}

// Fills the visible window in `attribute`.
void ConsoleBackend::fill_view(WORD attribute) { fill_area(view_.origin, view_.size, attribute); }

// Fills `size` cells from `origin` in `attribute`, row by row, as far as
// the buffer goes: in a buffer wider than the area, what lies beside it
// stays.
void ConsoleBackend::fill_area(COORD origin, ConsoleSize size, WORD attribute) {
  const int width = std::min(size.columns, view_.buffer.X - origin.X);
  const int height = std::min(size.rows, view_.buffer.Y - origin.Y);
  for (int row = 0; row < height && width > 0; ++row) {
    const COORD start{origin.X, static_cast<SHORT>(origin.Y + row)};
    DWORD written = 0;
    FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(width), start, &written);
    FillConsoleOutputAttribute(output_, attribute, static_cast<DWORD>(width), start, &written);
  }
}

// The console's window shows the screen's first colours everywhere, as the
// rest of a PC monitor would, and then every cell of the screen.
void ConsoleBackend::repaint_whole(const Screen& screen) {
  fill_view(attribute_of(screen.cell(1, 1).colours));
  painter_.forget();
  painted_mark_ = 0;
  screen_drawn_at_ = view_.origin;
}

void ConsoleBackend::write_changed_cells(const Screen& screen) {
  for (const RowPaint& run : painter_.paint(screen)) write_run(run);
}

void ConsoleBackend::write_run(const RowPaint& run) {
  std::array<CHAR_INFO, columns> line{};
  const int count = static_cast<int>(run.cells.size());
  for (int i = 0; i < count; ++i)
    line[static_cast<std::size_t>(i)] = char_info_of(run.cells[static_cast<std::size_t>(i)]);
  const SHORT left = static_cast<SHORT>(view_.origin.X + run.first_column - 1);
  const SHORT top = static_cast<SHORT>(view_.origin.Y + run.row - 1);
  SMALL_RECT area{left, top, static_cast<SHORT>(left + count - 1), top};
  if (!WriteConsoleOutputW(output_, line.data(), COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &area)) lost_ = true;
}

// The notice on the console's own colours, with nothing of the screen left
// beside it where the buffer is wider or taller than the window.
void ConsoleBackend::show_notice() {
  if (screen_drawn_at_) fill_area(*screen_drawn_at_, ConsoleSize{columns, rows}, original_.wAttributes);
  screen_drawn_at_.reset();
  fill_view(original_.wAttributes);
  const std::array<std::string, 2> notice = too_small_notice(view_.size, "a window");
  for (std::size_t line = 0; line < notice.size(); ++line) {
    const std::wstring text(notice[line].begin(), notice[line].end());
    const COORD start{view_.origin.X, static_cast<SHORT>(view_.origin.Y + static_cast<SHORT>(line))};
    DWORD written = 0;
    WriteConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(text.size()), start, &written);
  }
  SetConsoleCursorPosition(output_, COORD{view_.origin.X, static_cast<SHORT>(view_.origin.Y + notice.size())});
  repaint_ = false;
}

bool ConsoleBackend::attention_pending() const { return lost_ || control_events.quit_status.load() != 0; }

// A tone for no time is the bell: the console's own, where the console acts
// on control characters rather than showing them. Beep sounds a tone and
// returns when it has sounded, keys typed meanwhile waiting in the console's
// input; wine's returns at once, unlike the documented one, and the program
// waits out the rest. A tone without a length is not one Beep can sound.
void ConsoleBackend::start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) {
  if (!duration) return;
  if (duration->count() == 0) {
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(output_, &mode) && (mode & ENABLE_PROCESSED_OUTPUT) != 0)
      WriteConsoleW(output_, L"\a", 1, &written, nullptr);
  } else {
    Beep(hz, static_cast<DWORD>(duration->count()));
  }
}

// Waits for console input, the end of the program being asked for, or the
// deadline, and takes the keys that have arrived. A window resized without
// its buffer sends no event: while the notice shows, the window is looked
// at every so often for room.
Backend::Woken ConsoleBackend::wait(Clock::time_point deadline, KeyBuffer& keys) {
  quit_if_asked();
  DWORD timeout = INFINITE;
  if (deadline != Clock::time_point::max()) {
    const auto left = deadline == look_only ? Clock::duration::zero() : deadline - Clock::now();
    timeout = left <= Clock::duration::zero()
                  ? 0
                  : static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }
  const bool notice_shows = screen_drawn_at_ == std::nullopt;
  if (notice_shows) timeout = std::min(timeout, notice_look_ms);
  const std::array<HANDLE, 2> handles{input_, control_events.wake};
  const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
  if (woken == WAIT_FAILED) throw Quit{exit_status::console_lost};
  if (woken == WAIT_OBJECT_0) read_input(keys);
  quit_if_asked();
  if (notice_shows && !(read_view() == view_)) repaint_ = true;
  return {.repaint = std::exchange(repaint_, false)};
}

void ConsoleBackend::finish(const Screen& screen) {
  if (finished_) return;
  stop_tone();
  if (taken_ && !lost_) {
    const bool fits = screen_fits();
    if (fits) show_last_frame(screen);
    // The cursor goes to the start of the row below the screen, scrolling
    // the buffer up by a row where it has none below.
    SetConsoleTextAttribute(output_, original_.wAttributes);
    const SHORT below = static_cast<SHORT>(view_.origin.Y + (fits ? rows : 2));
    if (below < view_.buffer.Y) {
      SetConsoleCursorPosition(output_, COORD{view_.origin.X, below});
    } else {
      SetConsoleCursorPosition(output_, COORD{view_.origin.X, static_cast<SHORT>(below - 1)});
      DWORD written = 0;
      WriteConsoleW(output_, L"\n", 1, &written, nullptr);
    }
  }
  give_back();
  finished_ = true;
}

// The painter's runs are allocated: when memory ran out, the last frame is
// left as far as it got, and the console is given back all the same.
void ConsoleBackend::show_last_frame(const Screen& screen) {
  try {
    present(screen, false);
  } catch (const std::bad_alloc&) {
  }
}

void ConsoleBackend::quit_if_asked() const {
  if (lost_) throw Quit{exit_status::console_lost};
  if (const int status = control_events.quit_status.load(); status != 0) throw Quit{status};
}

void ConsoleBackend::read_input(KeyBuffer& keys) {
  DWORD pending = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &pending)) throw Quit{exit_status::console_lost};
  if (pending == 0) return;
  std::array<INPUT_RECORD, input_batch> records{};
  DWORD count = 0;
  if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &count))
    throw Quit{exit_status::console_lost};
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == KEY_EVENT) {
      take_key(record.Event.KeyEvent, keys);
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      repaint_ = true;
    }
  }
}

void ConsoleBackend::take_key(const KEY_EVENT_RECORD& event, KeyBuffer& keys) {
  const std::optional<key::Code> code = key_translator_.code_of(key_event_of(event));
  if (!code) return;
  // With processed input off Ctrl-C arrives as a key, and under wine
  // Ctrl-Break too (the translator gives it Ctrl-C's code).
  for (WORD repeat = 0; repeat < std::max<WORD>(event.wRepeatCount, 1); ++repeat) keys.push_back(*code);
}

}  // namespace windows
}  // namespace console
