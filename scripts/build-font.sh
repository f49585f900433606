#!/usr/bin/env bash
# Converts Terminus Bold 8x16 in its IBM437 order (Debian's
# xfonts-terminus-dos, SIL OFL 1.1) into console/web/page/font-8x16.bin: 256
# glyphs of 16 rows, one byte a row, the leftmost pixel in the top bit.
# Run once when the font should change; the result is kept in the tree.
#
# That font has no glyph for bytes 7 and 14; they take the nearest ones it
# has: the bullet operator (byte 0xF9) for the bullet and the single note
# (byte 13) for the double note.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages xfonts-terminus-dos pcf2bdf xxd

font=/usr/share/fonts/X11/misc/ter-u16b_ibm437.pcf.gz
out=console/web/page/font-8x16.bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zcat "$font" > "$work/font.pcf"
pcf2bdf -o "$work/font.bdf" "$work/font.pcf"

# One line of 32 hex digits per byte value 0-255, from the BDF bitmaps.
awk '
  /^ENCODING / { code = $2 }
  /^BBX / { if ($2 != 8 || $3 != 16) { print "glyph " code " is not 8x16" > "/dev/stderr"; exit 1 } }
  /^BITMAP/ { bitmap = ""; inside = 1; next }
  /^ENDCHAR/ { if (code >= 0 && code < 256) glyph[code] = bitmap; inside = 0; next }
  inside { bitmap = bitmap $1 }
  END {
    if (!(7 in glyph)) glyph[7] = glyph[249]
    if (!(14 in glyph)) glyph[14] = glyph[13]
    for (code = 0; code < 256; code++) {
      if (length(glyph[code]) != 32) { print "no glyph for byte " code > "/dev/stderr"; exit 1 }
      print glyph[code]
    }
  }' "$work/font.bdf" > "$work/font.hex"

xxd -r -p "$work/font.hex" > "$out"
size=$(stat -c %s "$out")
[ "$size" -eq 4096 ] || { echo "build-font: $out has $size bytes, not 4096" >&2; exit 1; }
echo "wrote $out"
