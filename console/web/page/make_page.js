// Puts the browser page together: the page's shell with the program's
// JavaScript inline and its WebAssembly gzipped and in base64 inside, so the
// one file works opened from disk and from any server. (Gzipped, the
// program is a third of its base64 size: less for the browser to read
// before the first frame. zopfli writes gzip that any browser's
// DecompressionStream reads, 6% smaller than zlib's best.)
// The screen font's licence must travel with it, so its notice goes into the
// page as text a reader of the source sees.
// The page's Content-Security-Policy lets it run its one script and its one
// style sheet, by their hashes, compile its WebAssembly and show its
// data: icon (which keeps browsers from asking a server for one); nothing
// else, from anywhere. The script is minified once more as a whole, by terser
// (emscripten's own pass keeps every name), for a smaller page.
// The program's first screen (first_screen.cpp draws it) goes in as a PNG
// picture with its text and cursor, for the page to show at once.
// Its icon (make_icon.js draws it) and the program's version go in too.
//   node make_page.js SHELL PROGRAM.js PROGRAM.wasm FIRST_SCREEN.json FONT_NOTICE.txt OUTPUT.html VERSION ZOPFLI
'use strict';
const { execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const zlib = require('zlib');
// Debian's terser, where Debian keeps its node modules.
const { minify } = require(require.resolve('terser', { paths: [...module.paths, '/usr/share/nodejs'] }));

const { iconDataUrl } = require('./make_icon.js');

const [shellFile, scriptFile, wasmFile, firstScreenFile, noticeFile, outputFile, version, zopfli] = process.argv.slice(2);
if (!/^[0-9]+(\.[0-9]+)*$/.test(version || '')) throw new Error(`no version to show: "${version}"`);
const shell = fs.readFileSync(shellFile, 'utf8');
const script = fs.readFileSync(scriptFile, 'utf8');
// zopfli's 15 rounds, its own default: more rounds win a few bytes more at
// seconds each.
const zopfliRounds = 15;
const wasm = execFileSync(zopfli, [`--i${zopfliRounds}`, '-c', wasmFile], { maxBuffer: 1 << 24 }).toString('base64');

const notice = fs.readFileSync(noticeFile, 'utf8');
if (/<\/script/i.test(notice)) throw new Error(`${noticeFile} would end its script element early`);

// PNG, as small as it goes for a picture of at most 16 colours: indexed,
// four bits a pixel, no filter (text on plain backgrounds repeats best
// unfiltered).
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// `pixels` holds one hexadecimal digit a pixel, its index in `colours`
// (0xRRGGBB each).
function pngOfIndices(width, height, colours, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([4, 3, 0, 0, 0], 8);  // bit depth 4, indexed colour, no interlace
  const palette = Buffer.from(colours.flatMap((rgb) => [rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff]));
  const rowBytes = 1 + width / 2;
  const scanlines = Buffer.alloc(height * rowBytes);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x += 2) {
      const at = y * width + x;
      scanlines[y * rowBytes + 1 + x / 2] = (parseInt(pixels[at], 16) << 4) | parseInt(pixels[at + 1], 16);
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk('IHDR', header),
                        pngChunk('PLTE', palette), pngChunk('IDAT', zlib.deflateSync(scanlines, { level: 9 })),
                        pngChunk('IEND', Buffer.alloc(0))]);
}

function firstScreenData() {
  const screen = JSON.parse(fs.readFileSync(firstScreenFile, 'utf8'));
  const picture = pngOfIndices(screen.width, screen.height, screen.palette, screen.pixels).toString('base64');
  const data = JSON.stringify({ picture: `data:image/png;base64,${picture}`, lines: screen.lines, cursor: screen.cursor });
  if (/<\/script/i.test(data)) throw new Error(`${firstScreenFile} would end its script element early`);
  return data;
}

function replaceOnce(text, placeholder, replacement) {
  if (!text.includes(placeholder)) throw new Error(`${shellFile} has no ${placeholder}`);
  return text.replace(placeholder, () => replacement);
}

const hashOf = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// The program's script runs only where the browser can run the program;
// elsewhere the page says why.
async function programScript() {
  const whole =
    "if (typeof WebAssembly === 'object' && typeof DecompressionStream === 'function') (function () {\n" +
    `${script}\n})();\nelse document.getElementById('cannot-run').hidden = false;\n`;
  const { code } = await minify(whole, { compress: true, mangle: true });
  if (/<\/script/i.test(code)) throw new Error(`${scriptFile} would end its script element early`);
  return code;
}

async function makePage() {
  const program = await programScript();
  const styles = /<style>([\s\S]*?)<\/style>/.exec(shell);
  if (!styles) throw new Error(`${shellFile} has no style element`);
  const policy =
    `default-src 'none'; script-src ${hashOf(program)} 'wasm-unsafe-eval'; style-src ${hashOf(styles[1])}; ` +
    "img-src data:; base-uri 'none'; form-action 'none'";

  let page = replaceOnce(shell, '<!-- the policy -->', policy);
  page = replaceOnce(page, '<!-- the icon -->', iconDataUrl(pngOfIndices));
  page = replaceOnce(page, '<!-- the version -->', version);
  page = replaceOnce(page, '<!-- the program -->',
    `<script id="font-notice" type="text/plain">\n${notice}</script>\n` +
    `<script id="first-screen" type="application/json">${firstScreenData()}</script>\n` +
    `<script id="program-wasm" type="application/octet-stream">${wasm}</script>\n<script>${program}</script>`);
  fs.writeFileSync(outputFile, page);
}

makePage();
