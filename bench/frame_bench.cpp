// Measures a program on an 80x25 pseudo-terminal from the outside: bytes
// and time of the first paint, of the redraw on e, processor time while
// idle at the menu, and the time from Esc to exit. Prints medians.
//
//   frame_bench [--runs N] PROGRAM [ARGS...]

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pty_session.hpp"

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::PtySession;

struct Figures {
  double first_paint_bytes = 0;
  double first_paint_ms = 0;
  double redraw_bytes = 0;
  double redraw_latency_ms = 0;
  double idle_cpu_ms = 0;
  double exit_ms = 0;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Figures measure(const std::vector<std::string>& command) {
  Figures f;
  PtySession session(command);
  const auto first = session.collect();
  f.first_paint_bytes = double(first.bytes);
  f.first_paint_ms = ms(first.last - session.started());

  const auto pressed = Clock::now();
  session.send("e");
  const auto redraw = session.collect();
  f.redraw_bytes = double(redraw.bytes);
  f.redraw_latency_ms = redraw.bytes ? ms(redraw.last - pressed) : -1;

  const auto cpu_before = session.cpu_time();
  session.collect(3000ms, 3000ms);
  f.idle_cpu_ms = std::chrono::duration<double, std::milli>(session.cpu_time() - cpu_before).count();

  const auto escape = Clock::now();
  session.send("\x1b");
  Clock::time_point ended;
  f.exit_ms = session.wait_exit(2000ms, ended) ? ms(ended - escape) : -1;
  return f;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int first_arg = 1;
  if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::max(1, std::atoi(argv[2]));
    first_arg = 3;
  }
  if (first_arg >= argc) {
    std::fprintf(stderr, "usage: frame_bench [--runs N] PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::vector<std::string> command(argv + first_arg, argv + argc);
  std::vector<Figures> all;
  for (int k = 0; k < runs; ++k) all.push_back(measure(command));
  const auto column = [&all](double Figures::*field) {
    std::vector<double> values;
    for (const Figures& f : all) values.push_back(f.*field);
    return median(values);
  };
  std::printf("%s, median of %d runs on an 80x25 pseudo-terminal\n", command[0].c_str(), runs);
  std::printf("  first paint           %6.0f bytes, complete %.2f ms after start\n", column(&Figures::first_paint_bytes),
              column(&Figures::first_paint_ms));
  std::printf("  redraw on e           %6.0f bytes, complete %.2f ms after the key\n", column(&Figures::redraw_bytes),
              column(&Figures::redraw_latency_ms));
  std::printf("  processor time idle   %6.1f ms over 3 s\n", column(&Figures::idle_cpu_ms));
  std::printf("  Esc to exit           %6.1f ms\n", column(&Figures::exit_ms));
  return 0;
}
