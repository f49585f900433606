// Measures two programs from the outside on an 80x25 pseudo-terminal with
// the same key script, run alternately so both see the same machine load:
// first paint, the redraw on e at the first menu, menu to formula a, typing
// a digit, idle processor time at a number prompt and at the menu, the
// redraw on e after a formula, resizing to 100x40 and back, and Esc to
// exit. Prints the medians side by side, then the figures a user feels most
// on their own; with --strace, also the system calls each program makes for
// key e at the menu, traced on one run.
//
//   frame_bench [--runs N] [--strace STRACE] PROGRAM REFERENCE    (N: 15 unless given)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty.hpp"

namespace {

using namespace std::chrono_literals;
using testing_pty::Clock;
using testing_pty::ProgramOnPty;
using testing_pty::ticks_to_ms;

// A burst ends after this long without output. Longer than any pause
// inside one repaint, shorter than the gaps the script leaves between keys.
constexpr auto quiet_gap = 40ms;
constexpr auto idle_time = 3000ms;
// progresija beeps for 200 ms after a formula before it reads keys again.
constexpr auto after_beep = 300ms;

// One figure: how it is measured in one run and how it is printed.
enum Figure {
  first_frame_ms,
  first_paint_bytes,
  menu_redraw_bytes,
  menu_redraw_ms,
  formula_a_bytes,
  formula_a_ms,
  idle_prompt_cpu,
  digit_bytes,
  digit_ms,
  result_bytes,
  result_ms,
  redraw_bytes,
  redraw_ms,
  idle_menu_cpu,
  grow_bytes,
  grow_ms,
  shrink_bytes,
  shrink_ms,
  exit_ms,
  run_cpu,
  figure_count
};

struct Row {
  Figure figure;
  const char* label;
  const char* unit;
};

constexpr Row rows[] = {
    {first_frame_ms, "first frame complete, after start", "ms"},
    {first_paint_bytes, "first paint", "bytes"},
    {menu_redraw_bytes, "key e at the first menu: colours only", "bytes"},
    {menu_redraw_ms, "key e at the first menu, complete", "ms"},
    {formula_a_bytes, "key a: menu -> formula a", "bytes"},
    {formula_a_ms, "key a: menu -> formula a, complete", "ms"},
    {digit_bytes, "digit typed at a number prompt", "bytes"},
    {digit_ms, "digit typed, echo complete", "ms"},
    {result_bytes, "Enter on the last number: working", "bytes"},
    {result_ms, "Enter on the last number, complete", "ms"},
    {redraw_bytes, "key e: formula a -> coloured menu", "bytes"},
    {redraw_ms, "key e: coloured menu, complete", "ms"},
    {grow_bytes, "resize 80x25 -> 100x40, repaint", "bytes"},
    {grow_ms, "resize 80x25 -> 100x40, complete", "ms"},
    {shrink_bytes, "resize 100x40 -> 80x25, repaint", "bytes"},
    {shrink_ms, "resize 100x40 -> 80x25, complete", "ms"},
    {idle_prompt_cpu, "processor time, 3 s idle at a prompt", "ms"},
    {idle_menu_cpu, "processor time, 3 s idle at the menu", "ms"},
    {run_cpu, "processor time, whole script", "ms"},
    {exit_ms, "Esc to exit", "ms"},
};

// The figures the summary repeats: the key a user feels most, what the
// first frame and that key cost in bytes, and the end.
constexpr Row summary_rows[] = {
    {menu_redraw_ms, "key e at the menu to the last byte of its repaint", "ms"},
    {first_paint_bytes, "first paint", "bytes"},
    {menu_redraw_bytes, "key e at the menu: redraw", "bytes"},
    {exit_ms, "Esc to exit", "ms"},
};

using Figures = std::vector<double>;

// The terminal both programs run on: xterm's description, a short Esc
// delay for ncurses, and the answer to the start-up query of a terminal
// without the kitty keyboard protocol.
const testing_pty::Options terminal{
    .errors_on_terminal = true,
    .answering = testing_pty::Answering::plain,
    .environment = {{"TERM", "xterm-256color"}, {"ESCDELAY", "25"}},
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Types `bytes`; returns when they were handed to the terminal.
Clock::time_point send(ProgramOnPty& session, std::string_view bytes) {
  session.type_without_reading(bytes);
  return Clock::now();
}

// Changes the terminal's size (the kernel sends SIGWINCH to the program);
// returns when it did.
Clock::time_point resize(ProgramOnPty& session, int columns, int rows) {
  session.resize(columns, rows);
  return Clock::now();
}

// Bytes and the time from `pressed` to the last byte of the burst after it.
void record_burst(Figures& f, Figure bytes, Figure time, const ProgramOnPty::Burst& burst, Clock::time_point pressed) {
  f[bytes] = double(burst.bytes);
  f[time] = burst.bytes ? ms(burst.last - pressed) : NAN;
}

// Processor time over an idle spell, draining any output meanwhile.
double idle_cpu_ms(ProgramOnPty& session) {
  const long before = session.cpu_ticks();
  session.drain_for(idle_time);
  return ticks_to_ms(session.cpu_ticks() - before);
}

// Types `key` and measures the repaint it causes.
void press(ProgramOnPty& session, const char* key, Figures& f, Figure bytes, Figure time) {
  const auto pressed = send(session, key);
  record_burst(f, bytes, time, session.await_burst(quiet_gap), pressed);
}

Figures measure(const std::string& program) {
  Figures f(figure_count, NAN);
  ProgramOnPty session({program}, terminal);

  const auto first = session.await_burst(quiet_gap);
  f[first_paint_bytes] = double(first.bytes);
  f[first_frame_ms] = first.bytes ? ms(first.last - session.started()) : NAN;

  // The same menu again in colour: only the coloured cells change.
  press(session, "e", f, menu_redraw_bytes, menu_redraw_ms);

  // Formula a with the worked example A1 = 1, An = 5, A[5] = 9.
  press(session, "a", f, formula_a_bytes, formula_a_ms);
  f[idle_prompt_cpu] = idle_cpu_ms(session);
  press(session, "1", f, digit_bytes, digit_ms);
  for (const char* key : {"\r", "5", "\r", "9"}) {
    send(session, key);
    session.await_burst(quiet_gap);
  }
  press(session, "\r", f, result_bytes, result_ms);
  session.drain_for(after_beep);

  press(session, "e", f, redraw_bytes, redraw_ms);
  f[idle_menu_cpu] = idle_cpu_ms(session);

  const auto grown = resize(session, 100, 40);
  record_burst(f, grow_bytes, grow_ms, session.await_burst(quiet_gap), grown);
  const auto shrunk = resize(session, 80, 25);
  record_burst(f, shrink_bytes, shrink_ms, session.await_burst(quiet_gap), shrunk);

  f[run_cpu] = ticks_to_ms(session.cpu_ticks());
  const auto escape = send(session, "\x1b");
  f[exit_ms] = session.wait_for_end(2000ms) ? ms(Clock::now() - escape) : NAN;
  return f;
}

// The system calls of a program for one key: their names in the order made.
using Calls = std::vector<std::string>;

// How long the program is left alone before each key of the trace, so that
// it waits for the key and nothing of the step before is counted.
constexpr auto settle = 300ms;

// Seconds since the epoch, the clock strace -ttt stamps each call with.
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The calls in an strace -ttt log that started from `from` to `to`: the
// wait for the next key with all that key e itself cost. Signals and the
// program's end are no calls.
Calls calls_between(const std::string& log_path, double from, double to) {
  Calls calls;
  std::ifstream log(log_path);
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    double stamp = 0;
    std::string call;
    if (!(fields >> stamp >> call) || stamp < from || stamp >= to) continue;
    if (call == "---" || call == "+++") continue;
    calls.push_back(call.substr(0, call.find('(')));
  }
  return calls;
}

// Runs `program` under strace on one run: starts it, types e at the menu
// once it waits, then Esc. Nothing when it could not be traced.
std::optional<Calls> trace_key_e(const std::string& strace, const std::string& program) {
  char log_path[] = "/tmp/frame_bench_strace_XXXXXX";
  const int log = mkstemp(log_path);
  if (log < 0) return std::nullopt;
  close(log);
  double typed = 0;
  double escaped = 0;
  {
    ProgramOnPty session({strace, "-ttt", "-o", log_path, program}, terminal);
    session.await_burst(quiet_gap);
    session.drain_for(settle);
    typed = wall_seconds();
    send(session, "e");
    session.await_burst(quiet_gap);
    session.drain_for(settle);
    escaped = wall_seconds();
    send(session, "\x1b");
    session.wait_for_end(2000ms);
  }
  Calls calls = calls_between(log_path, typed, escaped);
  unlink(log_path);
  if (calls.empty()) return std::nullopt;
  return calls;
}

// "4: poll read rt_sigreturn write", or why there is no count.
std::string describe_calls(const std::optional<Calls>& calls) {
  if (!calls) return "not traced";
  std::string text = std::to_string(calls->size()) + ":";
  for (const std::string& call : *calls) text += " " + call;
  return text;
}

// The median of the runs that produced the figure (NaN when none did).
double median(const std::vector<Figures>& runs, Figure figure) {
  std::vector<double> values;
  for (const Figures& f : runs)
    if (!std::isnan(f[figure])) values.push_back(f[figure]);
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string cell(double value, const char* unit) {
  if (std::isnan(value)) return "failed";
  char text[32];
  std::snprintf(text, sizeof text, std::strcmp(unit, "bytes") == 0 ? "%.0f" : "%.2f", value);
  return text;
}

std::string ratio(double ours, double theirs) {
  if (std::isnan(ours) || std::isnan(theirs) || theirs == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ours / theirs);
  return text;
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void print_row(const Row& row, const std::vector<Figures>& ours, const std::vector<Figures>& theirs) {
  const double a = median(ours, row.figure);
  const double b = median(theirs, row.figure);
  std::printf("%-50s %-5s %12s %12s %7s\n", row.label, row.unit, cell(a, row.unit).c_str(), cell(b, row.unit).c_str(),
              ratio(a, b).c_str());
}

// The median of the ratios of runs made one after the other: each pair saw
// about the same load, so this swings less than the ratio of the medians
// on a busy machine.
double paired_ratio(const std::vector<Figures>& ours, const std::vector<Figures>& theirs, Figure figure) {
  std::vector<double> ratios;
  for (std::size_t k = 0; k < ours.size() && k < theirs.size(); ++k) {
    const double a = ours[k][figure], b = theirs[k][figure];
    if (!std::isnan(a) && !std::isnan(b) && b != 0) ratios.push_back(a / b);
  }
  if (ratios.empty()) return NAN;
  std::sort(ratios.begin(), ratios.end());
  const std::size_t middle = ratios.size() / 2;
  return ratios.size() % 2 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

// The figures a user feels most, side by side, and the system calls key e
// costs each program when they were traced.
void print_summary(const std::string& program, const std::string& reference, const std::vector<Figures>& ours,
                   const std::vector<Figures>& theirs, const std::optional<Calls>& our_calls,
                   const std::optional<Calls>& their_calls, bool traced) {
  std::printf("\nKey e at the menu and the figures around it, medians of %zu alternating runs:\n\n", ours.size());
  std::printf("%-50s %-5s %12s %12s %7s\n", "figure", "unit", base_name(program).c_str(), base_name(reference).c_str(),
              "ratio");
  for (const Row& row : summary_rows) print_row(row, ours, theirs);
  std::printf("\nMedian of the ratios of each pair of runs (%s / %s, one run of each after the other):\n",
              base_name(program).c_str(), base_name(reference).c_str());
  for (const Row& row : summary_rows) {
    const double paired = paired_ratio(ours, theirs, row.figure);
    char text[32] = "-";
    if (!std::isnan(paired)) std::snprintf(text, sizeof text, "%.2f", paired);
    std::printf("%-50s %-5s %12s\n", row.label, "ratio", text);
  }
  if (!traced) {
    std::printf("\nSystem calls per key: not counted (no strace given).\n");
    return;
  }
  const auto count = [](const std::optional<Calls>& calls) {
    return calls ? std::to_string(calls->size()) : std::string("-");
  };
  std::printf("%-50s %-5s %12s %12s\n", "system calls for key e at the menu (strace)", "calls",
              count(our_calls).c_str(), count(their_calls).c_str());
  std::printf("\nSystem calls from typing e at the menu until Esc, on one traced run: the key's\n");
  std::printf("own and the wait for the next key (the wait that brought e is counted with the key before).\n");
  for (const auto& [name, calls] :
       {std::pair{base_name(program), &our_calls}, std::pair{base_name(reference), &their_calls}}) {
    std::printf("  %-14s %s\n", name.c_str(), describe_calls(*calls).c_str());
  }
}

void print_table(const std::string& program, const std::string& reference, const std::vector<Figures>& ours,
                 const std::vector<Figures>& theirs) {
  std::printf("Medians of %zu alternating runs on an 80x25 pseudo-terminal (TERM=xterm-256color).\n", ours.size());
  std::printf("\"complete\" = last byte of the burst after the key, a burst ending after %lld ms without output;\n",
              static_cast<long long>(quiet_gap.count()));
  std::printf("processor time is utime+stime from /proc, in clock ticks of %.0f ms; ratio = %s / %s.\n\n",
              ticks_to_ms(1), base_name(program).c_str(), base_name(reference).c_str());
  std::printf("%-50s %-5s %12s %12s %7s\n", "figure", "unit", base_name(program).c_str(), base_name(reference).c_str(),
              "ratio");
  for (const Row& row : rows) print_row(row, ours, theirs);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::string strace;
  int first_arg = 1;
  for (; first_arg + 1 < argc; first_arg += 2) {
    if (std::strcmp(argv[first_arg], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[first_arg + 1]));
    } else if (std::strcmp(argv[first_arg], "--strace") == 0) {
      strace = argv[first_arg + 1];
    } else {
      break;
    }
  }
  if (argc - first_arg != 2) {
    std::fprintf(stderr, "usage: frame_bench [--runs N] [--strace STRACE] PROGRAM REFERENCE\n");
    return 2;
  }
  const std::string program = argv[first_arg];
  const std::string reference = argv[first_arg + 1];
  std::vector<Figures> ours, theirs;
  for (int k = 0; k < runs; ++k) {
    ours.push_back(measure(program));
    theirs.push_back(measure(reference));
  }
  std::optional<Calls> our_calls, their_calls;
  if (!strace.empty()) {
    our_calls = trace_key_e(strace, program);
    their_calls = trace_key_e(strace, reference);
  }
  print_table(program, reference, ours, theirs);
  print_summary(program, reference, ours, theirs, our_calls, their_calls, !strace.empty());
  return 0;
}
