#pragma once

// The two options the program answers without opening its screen:
// --version and --help. Every other argument is ignored.

#include <cstdio>
#include <span>

namespace control {

enum class CommandLineRequest { run, version, help };

// What the arguments after the program's name ask for: the first of
// --version and --help among them, else to run.
CommandLineRequest command_line_request(std::span<const char* const> arguments);

// Writes the answer to `request` (version or help) to `out`; whether it
// was written in full.
bool write_command_line_answer(CommandLineRequest request, std::FILE* out);

}  // namespace control
