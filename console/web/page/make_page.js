// Puts the browser page together: the page's shell with the program's
// JavaScript inline and its WebAssembly gzipped and in base64 inside, so the
// one file works opened from disk and from any server. (Gzipped, the
// program is a third of its base64 size: less for the browser to read
// before the first frame.) The screen font's licence must travel with it, so
// its notice goes into the page as text a reader of the source sees.
// The page's Content-Security-Policy lets it run its one script and its one
// style sheet, by their hashes, compile its WebAssembly and show its empty
// data: icon (which keeps browsers from asking a server for one); nothing
// else, from anywhere. The script is minified once more as a whole, by terser
// (emscripten's own pass keeps every name), for a smaller page.
//   node make_page.js SHELL PROGRAM.js PROGRAM.wasm FONT_NOTICE.txt OUTPUT.html
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const zlib = require('zlib');
// Debian's terser, where Debian keeps its node modules.
const { minify } = require(require.resolve('terser', { paths: [...module.paths, '/usr/share/nodejs'] }));

const [shellFile, scriptFile, wasmFile, noticeFile, outputFile] = process.argv.slice(2);
const shell = fs.readFileSync(shellFile, 'utf8');
const script = fs.readFileSync(scriptFile, 'utf8');
const wasm = zlib.gzipSync(fs.readFileSync(wasmFile), { level: 9 }).toString('base64');

const notice = fs.readFileSync(noticeFile, 'utf8');
if (/<\/script/i.test(notice)) throw new Error(`${noticeFile} would end its script element early`);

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
    "img-src data:";

  const page = replaceOnce(
    replaceOnce(shell, '<!-- the policy -->', policy), '<!-- the program -->',
    `<script id="font-notice" type="text/plain">\n${notice}</script>\n` +
    `<script id="program-wasm" type="application/octet-stream">${wasm}</script>\n<script>${program}</script>`);
  fs.writeFileSync(outputFile, page);
}

makePage();
