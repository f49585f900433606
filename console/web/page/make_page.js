// Puts the browser page together: the page's shell with the program's
// JavaScript inline and its WebAssembly gzipped and in base64 inside, so the
// one file works opened from disk and from any server. (Gzipped, the
// program is a third of its base64 size: less for the browser to read
// before the first frame.) The screen font's licence must travel with it, so
// its notice goes into the page as text a reader of the source sees.
//   node make_page.js SHELL PROGRAM.js PROGRAM.wasm FONT_NOTICE.txt OUTPUT.html
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const [shellFile, scriptFile, wasmFile, noticeFile, outputFile] = process.argv.slice(2);
const shell = fs.readFileSync(shellFile, 'utf8');
const script = fs.readFileSync(scriptFile, 'utf8');
const wasm = zlib.gzipSync(fs.readFileSync(wasmFile), { level: 9 }).toString('base64');

const notice = fs.readFileSync(noticeFile, 'utf8');
if (/<\/script/i.test(notice)) throw new Error(`${noticeFile} would end its script element early`);

const placeholder = '<!-- the program -->';
if (!shell.includes(placeholder)) throw new Error(`${shellFile} has no ${placeholder}`);
if (/<\/script/i.test(script)) throw new Error(`${scriptFile} would end its script element early`);
const program =
  `<script id="font-notice" type="text/plain">\n${notice}</script>\n` +
  `<script id="program-wasm" type="application/octet-stream">${wasm}</script>\n<script>${script}</script>`;
fs.writeFileSync(outputFile, shell.replace(placeholder, () => program));
