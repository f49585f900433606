#pragma once

// The program's exit statuses, the same on every platform where they mean
// something.
namespace console::exit_status {

inline constexpr int ok = 0;  // ended by Esc
// Memory ran out; the console was given back first.
inline constexpr int out_of_memory = 1;
// Standard input or output is not a console the program can draw on.
inline constexpr int no_console = 2;
// Ended by a signal: 128 plus the signal's number, as shells report it.
inline constexpr int signalled_base = 128;
// The terminal went away, or its input ended (128 + SIGHUP).
inline constexpr int console_lost = 129;
// Ctrl-C (128 + SIGINT).
inline constexpr int interrupted = 130;

}  // namespace console::exit_status
