#!/usr/bin/env python3
"""Draws progresija's icon from its own screen and writes it as a .ico file.

The pictures are text in the PC's 8x16 font (the page's font file, 256
glyphs of 16 rows, the leftmost pixel in each row's top bit), in colours of
the VGA text palette, each pixel scaled by a whole number so it stays sharp:

- 16, 32 and 48 pixels: "Sn", the sum, in yellow on black, at 1, 2 and 3
  times the font's size;
- 256 pixels: formula a's worked session as the screen shows it, at twice
  the font's size: the numbers typed, the working, and the sum in yellow.

The small sizes are stored as 32-bit bitmaps, the 256-pixel one as a 32-bit
(RGBA) PNG, as Windows expects; every picture is opaque. The same font always gives the same bytes.

Usage: make_icon.py FONT OUTPUT
An OUTPUT named *.png gets the 256-pixel picture alone, as a PNG: the icon
of the Linux desktop entry (packaging/linux/org.example.progresija.png,
kept in the tree).
"""

import struct
import sys
import zlib

GLYPH_WIDTH = 8
GLYPH_HEIGHT = 16
GLYPH_COUNT = 256

# The VGA text palette's colours used here, as the page paints them.
BLACK = (0x00, 0x00, 0x00)
LIGHT_GREY = (0xAA, 0xAA, 0xAA)
YELLOW = (0xFF, 0xFF, 0x55)

# The PC's cursor: an underline on the cell's two lowest rows.
CURSOR_ROWS = (14, 15)

SUM_TEXT = [("Sn", YELLOW)]

# Formula a with 1, 5 and 9: what it shows from its first answer down.
WORKED_SESSION = [
    ("A1 = 1", LIGHT_GREY),
    ("An = 5", LIGHT_GREY),
    ("A[5]=9", LIGHT_GREY),
    ("S[5]=(1+9):2*5=", LIGHT_GREY),
    ("=10:2*5=", LIGHT_GREY),
    ("=5*5=", LIGHT_GREY),
    ("=25", YELLOW),
]

# (size in pixels, lines of text, scale, whether the cursor shows below)
PICTURES = [
    (16, SUM_TEXT, 1, False),
    (32, SUM_TEXT, 2, False),
    (48, SUM_TEXT, 3, False),
    (256, WORKED_SESSION, 2, True),
]

PNG_FROM_SIZE = 256
PNG_RGBA = 6  # the PNG colour type of red, green, blue and alpha


def read_font(path):
    with open(path, "rb") as file:
        font = file.read()
    if len(font) != GLYPH_COUNT * GLYPH_HEIGHT:
        sys.exit(f"make_icon: {path} is not an 8x16 font of {GLYPH_COUNT} glyphs")
    return font


def draw_cell(pixels, font, code, colour, left, top, scale):
    for row in range(GLYPH_HEIGHT):
        bits = font[code * GLYPH_HEIGHT + row]
        for column in range(GLYPH_WIDTH):
            if bits & (0x80 >> column):
                fill(pixels, left + column * scale, top + row * scale, scale, colour)


def draw_cursor(pixels, left, top, scale, colour):
    for row in CURSOR_ROWS:
        for column in range(GLYPH_WIDTH):
            fill(pixels, left + column * scale, top + row * scale, scale, colour)


def fill(pixels, x, y, scale, colour):
    for dy in range(scale):
        for dx in range(scale):
            pixels[y + dy][x + dx] = colour


def draw_picture(font, size, lines, scale, cursor):
    """The picture as rows of (r, g, b), top row first."""
    cell_width, cell_height = GLYPH_WIDTH * scale, GLYPH_HEIGHT * scale
    rows_used = len(lines) + (1 if cursor else 0)
    if max(len(text) for text, _ in lines) * cell_width > size or rows_used * cell_height > size:
        sys.exit(f"make_icon: the text does not fit in {size} pixels")
    pixels = [[BLACK] * size for _ in range(size)]
    for line, (text, colour) in enumerate(lines):
        for column, character in enumerate(text):
            draw_cell(pixels, font, ord(character), colour, column * cell_width, line * cell_height, scale)
    if cursor:
        draw_cursor(pixels, 0, len(lines) * cell_height, scale, LIGHT_GREY)
    return pixels


def as_bitmap(pixels):
    """An icon entry as a device-independent bitmap: the header, 32-bit BGRA
    rows from the bottom up, then the 1-bit AND mask, all clear."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, 0xFF)) for row in reversed(pixels) for (r, g, b) in row)
    mask_row_bytes = (size + 31) // 32 * 4
    return header + colours + bytes(mask_row_bytes * size)


def as_png(pixels):
    size = len(pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    # 8-bit RGBA, opaque: the 32 bits a pixel the icon directory gives it.
    raw = b"".join(b"\x00" + bytes(value for (r, g, b) in row for value in (r, g, b, 0xFF)) for row in pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, PNG_RGBA, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def as_icon(images):
    """The .ico file: its header, one directory entry per image, the images."""
    directory_size = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, offset = b"", directory_size
    for size, data in images:
        stored_size = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", stored_size, stored_size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, data in images)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py FONT OUTPUT")
    font = read_font(sys.argv[1])
    if sys.argv[2].endswith(".png"):
        size, lines, scale, cursor = PICTURES[-1]
        with open(sys.argv[2], "wb") as file:
            file.write(as_png(draw_picture(font, size, lines, scale, cursor)))
        return
    images = []
    for size, lines, scale, cursor in PICTURES:
        pixels = draw_picture(font, size, lines, scale, cursor)
        images.append((size, as_png(pixels) if size >= PNG_FROM_SIZE else as_bitmap(pixels)))
    with open(sys.argv[2], "wb") as file:
        file.write(as_icon(images))


if __name__ == "__main__":
    main()
