#pragma once

#include <cstddef>
#include <string>

// What a PC screen shows for each byte of a cell: code page 437, with the
// pictures it has for the control bytes. Backends draw a cell by these.
namespace console::glyphs {

// The Unicode character that looks like the PC's glyph for `byte`.
char16_t unicode_of(unsigned char byte);

// Appends the UTF-8 form of the glyph for `byte` to `out`.
void append_utf8(std::string& out, char byte);

// How many bytes append_utf8 writes for `byte`.
std::size_t utf8_length(char byte);

}  // namespace console::glyphs
