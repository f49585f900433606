// Drives the browser page in headless Chromium through puppeteer-core:
// real key events and clicks in, the text mirror and the canvas's pixels
// out, the tones the page plays recorded by wrapping its audio context.
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const pageFile = process.env.PROGRESIJA_PAGE || path.join(root, 'build-web/progresija.html');
export const pageUrl = pathToFileURL(pageFile).href;
const font = [...readFileSync(path.join(root, 'console/web/page/font-8x16.bin'))];

export const columns = 80, rows = 25, cellWidth = 8, cellHeight = 16;
export const vga = {
  black: 0x000000, blue: 0x0000AA, lightGray: 0xAAAAAA, lightBlue: 0x5555FF, yellow: 0xFFFF55,
};

export async function launchBrowser() {
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
}

// Runs in the page before its own script: records every tone (its wave,
// frequency, and when it started and stopped), every audio context made,
// every animation frame asked for, and whether the page kept each key
// from the browser.
function instrument() {
  window.__tones = [];
  window.__audioContexts = 0;
  window.__animationFrames = 0;
  window.__keys = [];
  const Original = window.AudioContext;
  window.AudioContext = class extends Original {
    constructor(...options) {
      super(...options);
      window.__audioContexts++;
    }
  };
  const createOscillator = Original.prototype.createOscillator;
  Original.prototype.createOscillator = function () {
    const oscillator = createOscillator.call(this);
    const tone = { type: null, hz: null, start: null, stop: null };
    window.__tones.push(tone);
    const start = oscillator.start.bind(oscillator), stop = oscillator.stop.bind(oscillator);
    oscillator.start = (...when) => {
      tone.type = oscillator.type;
      tone.hz = oscillator.frequency.value;
      tone.start = performance.now();
      return start(...when);
    };
    oscillator.stop = (...when) => {
      tone.stop = performance.now();
      return stop(...when);
    };
    return oscillator;
  };
  const requestAnimationFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.__animationFrames++;
    return requestAnimationFrame(callback);
  };
  // Seen after the page's own listener on the document has run.
  window.addEventListener('keydown', (event) => {
    window.__keys.push({ code: event.code, prevented: event.defaultPrevented });
  });
}

// Opens the page (from disk unless `url` says otherwise); `page.errors`
// collects its script errors and `page.requests` every URL it asked for.
export async function openPage(browser, url = pageUrl) {
  const page = await browser.newPage();
  page.errors = [];
  page.requests = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('request', (request) => page.requests.push(request.url()));
  await page.evaluateOnNewDocument(instrument);
  await page.goto(url);
  await waitForText(page, /Izvelieties formulu!/);
  return page;
}

export async function screenText(page) {
  return page.$$eval('#mirror > div', (lines) => lines.map((line) => line.textContent));
}

export async function waitForText(page, pattern, timeout = 5000) {
  const source = pattern instanceof RegExp ? pattern.source : pattern.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  await page.waitForFunction(
    (source) => [...document.querySelectorAll('#mirror > div')].some((line) => new RegExp(source).test(line.textContent)),
    { timeout }, source);
}

// Waits until the mirror shows `expected` (25 rows, no trailing blanks);
// on a timeout the assertion shows the difference.
export async function waitForScreen(page, expected, timeout = 5000) {
  try {
    await page.waitForFunction(
      (expected) => [...document.querySelectorAll('#mirror > div')].every((line, i) => line.textContent === expected[i]),
      { timeout }, expected);
  } catch {
    // Falls through to the caller's comparison, which names the rows.
  }
  return screenText(page);
}

// The key names of the worked-examples table as KeyboardEvent.code.
export function codeOfKey(key) {
  const named = { Enter: 'Enter', Space: 'Space', Esc: 'Escape', '.': 'Period', '-': 'Minus', ',': 'Comma' };
  if (named[key]) return named[key];
  if (/^[a-z]$/.test(key)) return 'Key' + key.toUpperCase();
  if (/^[0-9]$/.test(key)) return 'Digit' + key;
  throw new Error(`no key for "${key}"`);
}

export async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(codeOfKey(key));
}

export async function pressShifted(page, code) {
  await page.keyboard.down('ShiftLeft');
  await page.keyboard.press(code);
  await page.keyboard.up('ShiftLeft');
}

export async function tones(page) {
  return page.evaluate(() => window.__tones);
}

export async function waitForTones(page, count, timeout = 3000) {
  await page.waitForFunction((count) => window.__tones.filter((tone) => tone.stop !== null).length >= count,
                             { timeout }, count);
  return tones(page);
}

// Every cell of the canvas against the font: for each cell the character
// whose glyph it shows in two colours (from the mirror's text), its
// foreground and background as 0xRRGGBB (foreground null for a blank), and
// whether its pixels are exactly that glyph. The cursor's two scan lines
// (13 and 14) are left out of the comparison and reported apart, with
// where the cursor was seen drawn.
export async function readCells(page) {
  return page.evaluate((font, columns, rows, cellWidth, cellHeight) => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const texts = [...document.querySelectorAll('#mirror > div')].map((line) => line.textContent);
    const rgbAt = (x, y) => {
      const i = (y * canvas.width + x) * 4;
      return (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
    };
    const cells = [];
    let cursor = null;
    for (let row = 1; row <= rows; row++) {
      for (let column = 1; column <= columns; column++) {
        const ch = texts[row - 1][column - 1] || ' ';
        const glyph = font.slice(ch.charCodeAt(0) * cellHeight, (ch.charCodeAt(0) + 1) * cellHeight);
        let fg = null, bg = null, matches = true, cursorDrawn = true;
        const x0 = (column - 1) * cellWidth, y0 = (row - 1) * cellHeight;
        for (let y = 0; y < cellHeight; y++) {
          for (let x = 0; x < cellWidth; x++) {
            const rgb = rgbAt(x0 + x, y0 + y);
            const lit = (glyph[y] & (0x80 >> x)) !== 0;
            if (y === 13 || y === 14) {
              if (rgb !== rgbAt(x0, y0 + y)) cursorDrawn = false;
              continue;
            }
            if (lit) { if (fg === null) fg = rgb; else if (fg !== rgb) matches = false; }
            else { if (bg === null) bg = rgb; else if (bg !== rgb) matches = false; }
          }
        }
        // Scan lines 13 and 14 are the glyph's own unless the cursor is drawn.
        let ownLines = true;
        for (const y of [13, 14]) {
          for (let x = 0; x < cellWidth; x++) {
            const lit = (glyph[y] & (0x80 >> x)) !== 0;
            const rgb = rgbAt(x0 + x, y0 + y);
            if (rgb !== (lit ? (fg ?? rgb) : bg)) ownLines = false;
          }
        }
        if (!ownLines && cursorDrawn) cursor = { column, row, rgb: rgbAt(x0, y0 + 13) };
        else if (!ownLines) matches = false;
        cells.push({ column, row, ch, fg, bg, matches });
      }
    }
    return { cells, cursor };
  }, font, columns, rows, cellWidth, cellHeight);
}

export function cellAt(cells, column, row) {
  return cells[(row - 1) * columns + (column - 1)];
}

// The worked-examples table, read the same way the other editions read it.
export function workedExamples() {
  const text = readFileSync(path.join(root, 'examples/worked_examples.txt'), 'utf8');
  const examples = new Map();
  let current = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('#')) continue;
    if (line.startsWith('screen ')) {
      current = { name: line.slice(7), keys: [], rows: Array(rows).fill('') };
      examples.set(current.name, current);
    } else if (current && line.startsWith('keys')) {
      current.keys = line.slice(4).trim().split(/\s+/).filter(Boolean);
    } else if (current && /^[0-9]+\|/.test(line)) {
      const bar = line.indexOf('|');
      current.rows[Number(line.slice(0, bar)) - 1] = line.slice(bar + 1);
    } else if (line === '') {
      current = null;
    }
  }
  return examples;
}
