// The page's icon: "Sn", the sum the program works out, in two of the
// screen font's own glyphs side by side (8x16 each, so 16x16 together),
// yellow on blue as the program's colour screens draw their headings.
// make_page.js puts it into the page as a data: URL.
'use strict';
const fs = require('fs');
const path = require('path');

const glyphWidth = 8, glyphHeight = 16;
const blue = 0x0000aa, yellow = 0xffff55;
const text = 'Sn';

// `png(width, height, colours, pixels)` writes an indexed PNG from one
// hexadecimal digit a pixel (make_page.js's writer).
function iconDataUrl(png) {
  const font = fs.readFileSync(path.join(__dirname, 'font-8x16.bin'));
  const width = glyphWidth * text.length;
  let pixels = '';
  for (let y = 0; y < glyphHeight; y++) {
    for (const character of text) {
      const bits = font[character.charCodeAt(0) * glyphHeight + y];
      for (let x = 0; x < glyphWidth; x++) pixels += bits & (0x80 >> x) ? '1' : '0';
    }
  }
  return `data:image/png;base64,${png(width, glyphHeight, [blue, yellow], pixels).toString('base64')}`;
}

module.exports = { iconDataUrl };
