// The browser edition end to end, in Chromium, Firefox and WebKitGTK: the
// page opened from disk, typed at with real key events and touched, read
// back from its text mirror and its canvas. PROGRESIJA_ENGINES picks the
// engines (all three unless set).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { gunzipSync, gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
import {
  cellAt, cellHeight, cellWidth, chosenEngines, codeOfKey, launchEngine, pageFile, pageUrl, press, pressShifted, readCells, screenText,
  servePage, tones, vga, waitForEndedLine, waitForScreen, waitForText, waitForTones, whyCannot, workedExamples,
} from './lib.mjs';
import { audit } from './lighthouse.mjs';

const examples = workedExamples();
const testTimeoutMs = 60000;
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page asks for nothing but itself and the data it carries inside.
async function assertNothingFetched(page, url) {
  assert.deepEqual((await page.requests()).filter((asked) => asked !== url && !asked.startsWith('data:')), []);
}

// Cells from `column` on in `row` holding `text`.
function cellsOf(cells, column, row, text) {
  return [...text].map((_, i) => cellAt(cells, column + i, row));
}

function assertColours(cells, column, row, text, fg, bg, what) {
  for (const cell of cellsOf(cells, column, row, text)) {
    assert.equal(cell.ch, text[cell.column - column], `${what}: text at ${cell.column},${row}`);
    if (cell.ch !== ' ') assert.equal(cell.fg, fg, `${what}: foreground at ${cell.column},${row}`);
    assert.equal(cell.bg, bg, `${what}: background at ${cell.column},${row}`);
  }
}

// Every cell shows its character's glyph, and every blank row is blank.
function assertCanvasShowsTheText(cells) {
  const wrong = cells.filter((cell) => !cell.matches).map((cell) => `${cell.column},${cell.row}`);
  assert.deepEqual(wrong, [], 'cells whose pixels are not their glyph');
}

// What is left of the screen once the page gave up: its text and the
// screen's pixels that are not black.
const screenLeft = (page) => page.evaluate(() => {
  const canvas = document.getElementById('screen');
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  return {
    mirror: document.getElementById('mirror').textContent,
    litPixels: pixels.filter((value, i) => i % 4 !== 3 && value !== 0).length,
  };
});

function assertNoScreenLeft(left) {
  assert.equal(left.mirror, '', 'no screen text');
  assert.equal(left.litPixels, 0, 'a black screen');
}

function assertBeep(tone) {
  assert.equal(tone.type, 'square');
  assert.equal(tone.hz, 1000);
  const length = tone.stop - tone.start;
  assert.ok(length >= 195 && length < 350, `beep of ${length.toFixed(1)} ms`);
}

for (const engineName of chosenEngines()) describe(engineName, () => {
  let engine;
  before(async () => { engine = await launchEngine(engineName); });
  after(async () => { await engine?.close(); });

  // A test that needs what the engine's driver cannot do is skipped there,
  // with the reason.
  function check(name, body, needs = null) {
    test(name, { timeout: testTimeoutMs, skip: (needs && whyCannot(engineName, needs)) || false }, body);
  }

  // Each test opens its own page, and ends with no script errors, nothing
  // refused by the page's own policy and nothing fetched.
  async function withPage(body, url = pageUrl, options = {}, inEngine = engine) {
    const page = await inEngine.openPage(url, undefined, options);
    try {
      await body(page);
      assert.deepEqual(await page.errors(), [], 'errors in the page');
      assert.deepEqual(await page.violations(), [], 'refused by the page\'s policy');
      await assertNothingFetched(page, url);
    } finally {
      await page.close();
    }
  }

  // The same, served from 127.0.0.1 by a server that sends the page
  // gzipped, as web servers do.
  async function withServedPage(body, options = {}) {
    const server = await servePage();
    try {
      await withPage(body, server.url, options);
    } finally {
      server.close();
    }
  }

  describe('the menu', () => {
    check('first form: its text, places and colours; the cursor blinks', () => withPage(async (page) => {
      const menu = examples.get('menu');
      assert.deepEqual(await waitForScreen(page, menu.rows), menu.rows);
      const { cells } = await readCells(page);
      assertCanvasShowsTheText(cells);
      assertColours(cells, 35, 1, 'Izvelieties formulu!', vga.lightGray, vga.black, 'title');
      assertColours(cells, 10, 3, 'Aritmetiska progresija', vga.lightGray, vga.black, 'heading');
      assertColours(cells, 3, 5, 'Press A key', vga.lightGray, vga.black, 'key line');
      // The cursor shows on and off on one cell, in that cell's foreground.
      const seen = [];
      // Over two and a half of its 600 ms turns.
      for (let i = 0; i < 15; i++) {
        seen.push((await readCells(page)).cursor);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      const shown = seen.filter(Boolean);
      assert.ok(shown.length > 0 && shown.length < seen.length, 'the cursor blinks');
      assert.equal(new Set(shown.map((c) => `${c.column},${c.row}`)).size, 1);
      assert.equal(shown[0].rgb, vga.lightGray);
      // Waiting for a key, the page asks the browser for no animation frames.
      assert.equal(await page.evaluate(() => window.__animationFrames), 0);
    }));

    check('at rest the page draws nothing and asks for no frame; its one timer is the blink\'s', () => withPage(
      async (page) => {
        await sleep(500);
        const counts = () => page.evaluate(
          () => [window.__timerCalls, window.__draws, window.__animationFrames, performance.now()]);
        const before = await counts();
        const seen = [];
        for (let i = 0; i < 15; i++) {
          seen.push(Boolean((await readCells(page)).cursor));
          await sleep(100);
        }
        const after = await counts();
        assert.ok(seen.includes(true) && seen.includes(false), `the cursor blinks: ${seen}`);
        const [timers, draws, frames, elapsedMs] = after.map((count, i) => count - before[i]);
        assert.deepEqual({ draws, frames }, { draws: 0, frames: 0 }, 'canvas drawing and animation frames at rest');
        // A caret's blink: a change every 600 ms.
        // WebKit's recorders start after the page's blink did, and see none.
        assert.ok(timers <= Math.ceil(elapsedMs / 600) + 1, `${timers} timer callbacks in ${elapsedMs} ms`);
      }));

    check('second form after e: the title light blue, the headings yellow, no beep', () => withPage(async (page) => {
      await press(page, 'e');
      const coloured = examples.get('menu in colour');
      let cells;
      for (let tries = 0; tries < 50; tries++) {
        ({ cells } = await readCells(page));
        if (cellAt(cells, 35, 1).fg === vga.lightBlue) break;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      assert.deepEqual(await waitForScreen(page, coloured.rows), coloured.rows);
      assertCanvasShowsTheText(cells);
      assertColours(cells, 35, 1, 'Izvelieties formulu!', vga.lightBlue, vga.black, 'title');
      assertColours(cells, 10, 3, 'Aritmetiska progresija', vga.yellow, vga.black, 'heading');
      assertColours(cells, 10, 8, 'Geometriska progresija', vga.yellow, vga.black, 'second heading');
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.deepEqual(await tones(page), [], 'e does not beep');
    }));

    check('other keys and Shift letters beep 1000 Hz for 200 ms and change nothing', () => withPage(async (page) => {
      const menu = examples.get('menu');
      await press(page, 'x');
      assertBeep((await waitForTones(page, 1))[0]);
      await pressShifted(page, 'KeyA');
      await pressShifted(page, 'KeyE');
      const played = await waitForTones(page, 3);
      played.forEach(assertBeep);
      assert.ok(played[1].stop <= played[2].start, 'one beep after the other');
      // The audio context is made in the pause after the first key, not
      // while the key is handled, which would delay the key's frame.
      const [first] = await page.evaluate(() => window.__keys);
      assert.equal(first.audioContexts, 0, 'no audio context made within the first key');
      assert.equal(await page.evaluate(() => window.__audioContexts), 1, 'one audio context');
      assert.deepEqual(await screenText(page), menu.rows);
    }));

    check('a speaker quiet for five seconds sleeps, and the next beep wakes it and sounds in full', () => withPage(
      async (page) => {
        await press(page, 'x');
        assertBeep((await waitForTones(page, 1))[0]);
        const calls = () => page.evaluate(() => window.__audioCalls.filter((call) => call === 'suspend').length);
        await sleep(3000);
        assert.equal(await calls(), 0, 'awake three seconds after the beep');
        await page.waitFor(() => window.__audioCalls.includes('suspend'), 5000);
        await press(page, 'x');
        const played = await waitForTones(page, 2);
        assertBeep(played[1]);
        const sequence = await page.evaluate(() => window.__audioCalls);
        assert.equal(sequence[sequence.length - 1], 'resume', `woken for the beep: ${sequence}`);
        assert.equal(await page.evaluate(() => window.__audioContexts), 1, 'the same audio context');
      }));

    check('keys the page takes are kept from the browser; its shortcuts are not', () => withPage(async (page) => {
      for (const code of ['Space', 'Slash', 'Backspace', 'ArrowDown']) await page.press(code);
      await page.pressWith('ControlLeft', 'KeyF');
      await page.press('F1');
      const keys = await page.evaluate(() => window.__keys);
      const prevented = Object.fromEntries(keys.map((key) => [key.code, key.prevented]));
      assert.deepEqual(prevented, {
        Space: true, Slash: true, Backspace: true, ArrowDown: true, ControlLeft: false, KeyF: false, F1: false,
      });
    }));
  });

  describe('the window', () => {
    check('the screen is scaled by whole multiples of its pixels to fit', () => withPage(async (page) => {
      const sizes = [
        { width: 700, height: 560, deviceScaleFactor: 1, scale: 1 },
        { width: 1400, height: 1000, deviceScaleFactor: 1, scale: 2 },
        { width: 1400, height: 1000, deviceScaleFactor: 2, scale: 4 },
        { width: 2600, height: 1800, deviceScaleFactor: 1, scale: 4 },
      ];
      for (const size of sizes) {
        await page.setViewport(size);
        // The page refits on the window's resize event.
        await page.waitFor((width) => {
          const box = document.getElementById('screen').getBoundingClientRect();
          return box.width * devicePixelRatio === width;
        }, 2000, 640 * size.scale).catch(() => {});
        const shown = await page.evaluate(() => {
          const box = document.getElementById('screen').getBoundingClientRect();
          return { width: box.width * devicePixelRatio, height: box.height * devicePixelRatio };
        });
        assert.deepEqual(shown, { width: 640 * size.scale, height: 400 * size.scale }, JSON.stringify(size));
      }
    }));
  });

  describe('the worked examples', () => {
    // In a fresh program the arithmetic screens are all in the start colour;
    // the geometric ones write their header in yellow, the rest keeps the
    // colour from before.
    const headerColour = { a: vga.lightGray, b: vga.lightGray, c: vga.yellow, d: vga.yellow };
    for (const name of ['a', 'b', 'c', 'd']) {
      check(`formula ${name}`, () => withPage(async (page) => {
        const example = examples.get(name);
        await press(page, ...example.keys);
        assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
        // The screen ends with the beep, after its closing texts.
        assertBeep((await waitForTones(page, 1))[0]);
        const { cells } = await readCells(page);
        assertCanvasShowsTheText(cells);
        const header = example.rows[0].trimStart();
        const column = example.rows[0].length - header.length + 1;
        assertColours(cells, column, 1, header.slice(0, 10), headerColour[name], vga.black, 'header');
        for (const cell of cells.filter((cell) => cell.row > 1)) {
          if (cell.ch !== ' ') assert.equal(cell.fg, vga.lightGray, `text at ${cell.column},${cell.row}`);
          assert.equal(cell.bg, vga.black, `background at ${cell.column},${cell.row}`);
        }
      }));
    }

    check('a typing mistake: a correction with Backspace, then text that is no number', () => withPage(async (page) => {
      await press(page, 'a', '1', 'Enter');
      await waitForText(page, /^ {4}Ievadiet An:$/);
      await press(page, '7');
      await page.press('Backspace');
      await press(page, 'x', 'y', 'Enter');
      await waitForText(page, /^Tas nav skaitlis! Ievadiet velreiz\.$/);
      await press(page, '5', 'Enter', '9', 'Enter');
      const expected = [...examples.get('a').rows];
      expected.splice(5, 0, '    An = xy', 'Tas nav skaitlis! Ievadiet velreiz.');
      expected.length = 25;
      // The screen scrolls nothing here: the two extra rows push the rest down.
      const shown = await waitForScreen(page, expected);
      assert.deepEqual(shown.slice(3, 14), expected.slice(3, 14));
      assertBeep((await waitForTones(page, 1))[0]);
    }));
  });

  describe('the keypad', () => {
    check('its digits answer the prompts with Num Lock on, not with it off', () => withPage(async (page) => {
      const example = examples.get('d');
      await press(page, 'd');
      await waitForText(page, /^A1 =/);
      // With Num Lock off the keypad's 1 and 2 are End and ArrowDown.
      await page.pressKeypad('1', false);
      await page.pressKeypad('2', false);
      for (const digit of ['1', '2', '3']) {
        await page.pressKeypad(digit, true);
        await page.press('NumpadEnter');
      }
      assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
    }));
  });

  describe('other keyboard layouts', () => {
    check('French AZERTY: the key labelled A starts formula a, Shift+digit types the digit', () => withPage(
      async (page) => {
        const example = examples.get('a');
        const digit = (d) => ({ code: `Digit${d}`, key: d, shift: true });
        const enter = { code: 'Enter', key: 'Enter' };
        await page.typeOnLayout([{ code: 'KeyQ', key: 'a' }, digit('1'), enter, digit('5'), enter, digit('9'), enter]);
        assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
      }), 'otherLayouts');

    check('US Dvorak: the key labelled E brings the menu in colour; the key at E\'s place beeps', () => withPage(
      async (page) => {
        await page.typeOnLayout([{ code: 'KeyE', key: '.' }]);
        assertBeep((await waitForTones(page, 1))[0]);
        await page.typeOnLayout([{ code: 'KeyD', key: 'e' }]);
        const coloured = examples.get('menu in colour');
        assert.deepEqual(await waitForScreen(page, coloured.rows), coloured.rows);
      }), 'otherLayouts');
  });

  describe('Tab, and keys that type nothing themselves', () => {
    // Formula a's screen for 1, 5 and 9 typed on one line.
    const oneLine = ['    A1 = 1 5 9', '    Ievadiet An:', '    An =     Ievadiet A[5] vertibu:'];

    check('a Tab typed between numbers is one blank that separates them', () => withPage(async (page) => {
      // Typed from the page itself, as after a load: the first Tab leads
      // into the screen and is typed as well.
      await press(page, 'a');
      await waitForText(page, /A1 =/);
      for (const code of ['Digit1', 'Tab', 'Digit5', 'Tab', 'Digit9', 'Enter']) await page.press(code);
      await waitForText(page, /^    =25$/);
      assert.deepEqual((await screenText(page)).slice(3, 6), oneLine);
    }));

    check('a row pasted with Tabs answers the prompts in turn', () => withPage(async (page) => {
      await press(page, 'a');
      await waitForText(page, /A1 =/);
      await page.paste('1\t5\t9\n');
      await waitForText(page, /^    =25$/);
      assert.deepEqual((await screenText(page)).slice(3, 6), oneLine);
    }));

    check('the Latvian apostrophe layout\'s AltGr latch at Quote types nothing', () => withPage(async (page) => {
      await press(page, 'a');
      await waitForText(page, /A1 =/);
      const digit = (d) => ({ code: `Digit${d}`, key: d });
      await page.typeOnLayout([digit('4'), { code: 'Quote', key: '.AltGraphLatch' }, { code: 'Quote', key: 'AltGraph' },
        digit('5'), { code: 'Enter', key: 'Enter' }]);
      await waitForText(page, /^    Ievadiet An:$/);
      assert.equal((await screenText(page))[3], '    A1 = 45');
    }), 'otherLayouts');
  });

  describe('the end', () => {
    check('Esc ends with the screen kept and a line under it; a key starts again', () => withPage(async (page) => {
      const menu = examples.get('menu');
      await press(page, 'Esc');
      assert.match(await waitForEndedLine(page, true), /ended.*key.*tap/i);
      assert.deepEqual(await screenText(page), menu.rows);
      const { cells, cursor } = await readCells(page);
      assertCanvasShowsTheText(cells);
      assert.equal(cursor, null, 'no cursor after the end');
      assert.deepEqual(await tones(page), [], 'Esc does not beep');
      await press(page, 'e');
      await waitForEndedLine(page, false);
      assert.deepEqual(await waitForScreen(page, menu.rows), menu.rows, 'the first menu again');
      await press(page, 'e');
      const coloured = examples.get('menu in colour');
      assert.deepEqual(await waitForScreen(page, coloured.rows), coloured.rows, 'the program runs again');
    }));
  });

  describe('Ctrl-C', () => {
    check('Ctrl-C ends as Esc does, without a beep, in a formula too; a key starts again', () => withPage(async (page) => {
      await press(page, 'a', '1');
      await waitForText(page, /A1 = 1/);
      await page.pressWith('ControlLeft', 'KeyC');
      assert.match(await waitForEndedLine(page, true), /ended.*key.*tap/i);
      assert.deepEqual(await tones(page), [], 'Ctrl-C does not beep');
      await press(page, 'e');
      await waitForEndedLine(page, false);
      const menu = examples.get('menu');
      assert.deepEqual(await waitForScreen(page, menu.rows), menu.rows, 'the first menu again');
    }));
  });

  describe('the touch keys', () => {
    check('tapped keys work formula a; Esc ends; a tap on the screen starts again', () => withPage(async (page) => {
      const tap = (code) => page.click(`#touch-keys button[data-code="${code}"]`);
      const example = examples.get('a');
      for (const key of example.keys) await tap(codeOfKey(key));
      assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
      assertBeep((await waitForTones(page, 1))[0]);
      await tap('KeyE');
      await waitForText(page, /Izvelieties formulu!/);
      await tap('Escape');
      await waitForEndedLine(page, true);
      await page.click('#screen');
      await waitForEndedLine(page, false);
      const menu = examples.get('menu');
      assert.deepEqual(await waitForScreen(page, menu.rows), menu.rows);
    }));
  });

  describe('while the program loads', () => {
    // The first screen the page carries, drawn when it was built, against
    // what the program shows: the mirror's lines, and the pixels where the
    // two differ, as "x,y" (the first ten), leaving out the cursor's two
    // scan lines in its cell, which blink.
    const pictureAgainstProgram = (page) => page.evaluate(async (cellWidth, cellHeight) => {
      const carried = JSON.parse(document.getElementById('first-screen').textContent);
      const picture = new Image();
      picture.src = carried.picture;
      await picture.decode();
      const canvas = document.getElementById('frame');
      const drawn = document.createElement('canvas');
      drawn.width = canvas.width;
      drawn.height = canvas.height;
      drawn.getContext('2d').drawImage(picture, 0, 0);
      const pixelsOf = (of) => of.getContext('2d').getImageData(0, 0, of.width, of.height).data;
      const shown = pixelsOf(canvas), carriedPixels = pixelsOf(drawn);
      const [cursorColumn, cursorRow] = carried.cursor;
      const differing = [];
      for (let y = 0; y < canvas.height; y++) {
        for (let x = 0; x < canvas.width; x++) {
          const inCursor = Math.floor(x / cellWidth) === cursorColumn - 1 &&
                           Math.floor(y / cellHeight) === cursorRow - 1 && y % cellHeight >= 13 && y % cellHeight <= 14;
          const at = (y * canvas.width + x) * 4;
          const same = [0, 1, 2, 3].every((i) => shown[at + i] === carriedPixels[at + i]);
          if (!inCursor && !same && differing.length < 10) differing.push(`${x},${y}`);
        }
      }
      return {
        lines: [...document.querySelectorAll('#mirror > div')].map((line) => line.textContent),
        carriedLines: carried.lines, cursor: carried.cursor, differing,
      };
    }, cellWidth, cellHeight);

    check('the first screen it shows at once is the program\'s own, pixel for pixel', () => withPage(async (page) => {
      const { lines, carriedLines, cursor, differing } = await pictureAgainstProgram(page);
      assert.deepEqual(carriedLines, examples.get('menu').rows);
      assert.deepEqual(lines, carriedLines);
      assert.deepEqual(differing, [], 'pixels that differ');
      const blinking = (await readCells(page)).cursor;
      if (blinking) assert.deepEqual([blinking.column, blinking.row, blinking.rgb], cursor);
    }));

    check('keys typed before the program runs reach it, in order', async () => {
      // The page's compiling held back until the test lets it go.
      const holdTheProgram = () => {
        const compile = WebAssembly.compileStreaming.bind(WebAssembly);
        WebAssembly.compileStreaming = (source) => new Promise((resolve, reject) => {
          window.__letTheProgramGo = () => compile(source).then(resolve, reject);
        });
      };
      const page = await engine.openPage(pageUrl, holdTheProgram, { menu: false });
      try {
        await page.waitFor(() => performance.getEntriesByName('progresija-first-frame').length > 0, 5000);
        const menu = examples.get('menu');
        assert.deepEqual(await screenText(page), menu.rows, 'the menu is shown while the program is held');
        const example = examples.get('a');
        await press(page, ...example.keys);
        await page.evaluate(() => window.__letTheProgramGo());
        assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
        assert.deepEqual(await page.errors(), [], 'errors in the page');
      } finally {
        await page.close();
      }
    }, 'ownCompiling');
  });

  describe('a web server', () => {
    check('the same file served over HTTP works the same', () => withServedPage(async (page) => {
      await press(page, 'c', '1', 'Enter', '2', 'Enter', '3', 'Enter', '4', 'Enter');
      const example = examples.get('c');
      assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
    }));
  });

  describe('the page itself', () => {
    // Its policy as written, directive by directive.
    function policyOf(content) {
      return Object.fromEntries(content.split(';').map((part) => part.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
    }

    check('its Content-Security-Policy allows its own script, style and WebAssembly only, and is in force', async () => {
      const server = await servePage();
      try {
        for (const url of [pageUrl, server.url]) {
          const page = await engine.openPage(url);
          try {
            const policy = policyOf(await page.evaluate(
              () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? ''));
            const hash = /^'sha256-[A-Za-z0-9+/]{43}='$/;
            assert.deepEqual(Object.keys(policy).sort(),
                             ['base-uri', 'default-src', 'form-action', 'img-src', 'script-src', 'style-src'], url);
            assert.deepEqual(policy['default-src'], ["'none'"]);
            assert.deepEqual(policy['base-uri'], ["'none'"]);
            assert.deepEqual(policy['form-action'], ["'none'"]);
            assert.equal(policy['script-src'].length, 2);
            assert.match(policy['script-src'][0], hash);
            assert.equal(policy['script-src'][1], "'wasm-unsafe-eval'");
            assert.equal(policy['style-src'].length, 1);
            assert.match(policy['style-src'][0], hash);
            assert.deepEqual(policy['img-src'], ['data:'], 'the icon and the first screen only');
            // A script and a style added to the page do not take.
            await page.evaluate(() => {
              const script = document.createElement('script');
              script.textContent = 'window.__injected = true;';
              document.head.append(script);
              const style = document.createElement('style');
              style.textContent = '#keyboard-help { color: rgb(1, 2, 3); }';
              document.head.append(style);
            });
            await page.waitFor(() => window.__violations.length >= 2, 3000);
            assert.deepEqual(await page.evaluate(() => ({
              ran: window.__injected === true,
              styled: getComputedStyle(document.getElementById('keyboard-help')).color === 'rgb(1, 2, 3)',
            })), { ran: false, styled: false }, url);
            // Firefox reports each refusal as an error of the page too.
            const errors = (await page.errors()).filter((error) => !/^Content-Security-Policy: /.test(error));
            assert.deepEqual(errors, [], 'errors in the page');
          } finally {
            await page.close();
          }
        }
      } finally {
        server.close();
      }
    });

    check('a level-one heading, out of sight but read out, and a description', () => withPage(async (page) => {
      const found = await page.evaluate(() => {
        const headings = [...document.querySelectorAll('h1')];
        const box = headings[0]?.getBoundingClientRect();
        return {
          headings: headings.length,
          text: headings[0]?.textContent ?? '',
          seen: box ? box.width > 1 || box.height > 1 : null,
          description: document.querySelector('meta[name="description"]')?.content ?? '',
        };
      });
      assert.equal(found.headings, 1);
      assert.match(found.text, /Progresija/);
      assert.equal(found.seen, false, 'the heading is visually hidden');
      assert.ok(found.description.length >= 50, `description "${found.description}"`);
    }));

    check('axe-core finds nothing to fault, on the menu and on a formula', () => withPage(async (page) => {
      await page.evaluateScript(axeSource);
      const faults = () => page.evaluate(async () => {
        const { violations } = await window.axe.run(document);
        return violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`);
      });
      assert.deepEqual(await faults(), [], 'at the menu');
      await press(page, 'a');
      await waitForText(page, /A1 =/);
      assert.deepEqual(await faults(), [], 'at a prompt');
    }));

    check('Lighthouse: accessibility and best practices at 100', async () => {
      const { scores, shortfalls } = await audit();
      assert.deepEqual({ accessibility: scores.accessibility, bestPractices: scores['best-practices'] },
                       { accessibility: 1, bestPractices: 1 }, shortfalls.join('; '));
    }, 'lighthouse');
  });

  describe('when memory runs out', () => {
    // The program's memory cannot grow: its allocator then calls the glue's
    // heap-growth import, which aborts. The page must say it cannot run
    // the program, not keep a screen that no key answers.
    check('a failed memory growth gives the cannot-run notice, not a dead screen', async () => {
      const recordImports = () => {
        const instantiate = WebAssembly.instantiate;
        WebAssembly.instantiate = function (module, imports) {
          window.programImports = imports;
          return instantiate.apply(this, arguments);
        };
      };
      const page = await engine.openPage(pageUrl, recordImports);
      try {
        const grown = await page.evaluate(() => {
          for (const group of Object.values(window.programImports || {})) {
            for (const item of Object.values(group)) {
              if (typeof item !== 'function' || !String(item).includes('"OOM"')) continue;
              try { item(1 << 30); } catch (aborted) { /* the runtime is aborted */ }
              return true;
            }
          }
          return false;
        });
        assert.ok(grown, 'the heap-growth import was found');
        await page.waitFor(() => !document.getElementById('cannot-run').hidden, 5000);
        assertNoScreenLeft(await screenLeft(page));
        // Keys and taps afterwards reach no program and start none.
        await press(page, 'a');
        await page.click('#screen');
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), true, 'no ended line');
        assert.deepEqual(await page.errors(), [], 'errors in the page');
      } finally {
        await page.close();
      }
    }, 'withoutWebAssembly');
  });

  describe('without WebAssembly', () => {
    check('the page says it cannot run the program, and fails no other way', async () => {
      const page = await engine.openPage(pageUrl, () => { delete window.WebAssembly; }, { menu: false });
      try {
        await page.waitFor(() => !document.getElementById('cannot-run').hidden, 5000);
        const shown = await page.evaluate(() => ({
          text: document.getElementById('cannot-run').textContent,
          role: document.getElementById('cannot-run').getAttribute('role'),
          mirror: document.getElementById('mirror').textContent,
        }));
        assert.match(shown.text, /cannot run the program.*WebAssembly/s);
        assert.equal(shown.role, 'alert');
        assert.equal(shown.mirror, '', 'no screen');
        assert.deepEqual(await page.errors(), [], 'errors in the page');
      } finally {
        await page.close();
      }
    }, 'withoutWebAssembly');

    check('a program that cannot be compiled leaves no menu behind, only the notice', async () => {
      const failToCompile = () => {
        WebAssembly.compileStreaming = () => new Promise((resolve, reject) => {
          // After the first screen's picture is shown.
          setTimeout(() => reject(new WebAssembly.CompileError('refused')), 300);
        });
      };
      const page = await engine.openPage(pageUrl, failToCompile, { menu: false });
      try {
        await page.waitFor(() => !document.getElementById('cannot-run').hidden, 5000);
        const pictureWasShown = await page.evaluate(() => performance.getEntriesByName('progresija-first-frame').length);
        assert.equal(pictureWasShown, 1, 'the picture was shown first');
        assertNoScreenLeft(await screenLeft(page));
        assert.deepEqual(await page.errors(), [], 'errors in the page');
      } finally {
        await page.close();
      }
    }, 'ownCompiling');
  });

  // Where the screen and the on-screen keys are, against the room: the
  // screen's box and its size in device pixels, the width and the height it
  // may use (the window less the page's margins, and less the keys below
  // it), and how wide the page is laid out.
  const layout = (page) => page.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const keys = document.getElementById('touch-keys').getBoundingClientRect();
    const viewport = document.documentElement;
    const margin = 16;
    return {
      screen: { left: screen.left, top: screen.top, right: screen.right, bottom: screen.bottom },
      keysBottom: keys.bottom,
      devicePixels: Math.round(screen.width * devicePixelRatio),
      width: viewport.clientWidth, height: viewport.clientHeight, across: viewport.scrollWidth,
      roomAcross: viewport.clientWidth - margin,
      roomDown: viewport.clientHeight - margin - (keys.bottom - screen.bottom),
      shownWidth: screen.width, shownHeight: screen.height,
    };
  });

  // Whether the screen shows the program's picture as it is: its canvas has
  // as many pixels as it covers in device pixels, so the browser shows them
  // unscaled, and each is one of the picture's pixels nearest its centre,
  // never a blend (engines differ on which is nearest by half a pixel).
  // Where the screen is smaller than the picture, Firefox blends the pixels
  // each screen pixel covers, smoothing or not; there a pixel may be any mix
  // of those it covers, and nothing else.
  const screenAgainstPicture = (page) => page.evaluate(() => {
    const screen = document.getElementById('screen'), frame = document.getElementById('frame');
    const box = screen.getBoundingClientRect();
    const pixelsOf = (of) => of.getContext('2d').getImageData(0, 0, of.width, of.height).data;
    const shown = pixelsOf(screen), picture = pixelsOf(frame);
    const across = frame.width / screen.width, down = frame.height / screen.height;
    const near = 0.5, shrunk = across > 1 || down > 1;
    // The picture's pixels a screen pixel at (x, y) may take.
    const candidates = (centre, reach, limit) => {
      const all = [];
      for (let at = Math.floor(centre - reach); at <= Math.floor(centre + reach); at++) {
        if (at >= 0 && at < limit) all.push(at);
      }
      return all;
    };
    const channelsAt = (pixels, width, x, y) => {
      const at = (y * width + x) * 4;
      return [pixels[at], pixels[at + 1], pixels[at + 2]];
    };
    let differing = 0;
    for (let y = 0; y < screen.height; y++) {
      const rows = candidates((y + 0.5) * down, shrunk ? down : near, frame.height);
      for (let x = 0; x < screen.width; x++) {
        const own = channelsAt(shown, screen.width, x, y);
        const columns = candidates((x + 0.5) * across, shrunk ? across : near, frame.width);
        const around = rows.flatMap((row) => columns.map((column) => channelsAt(picture, frame.width, column, row)));
        const fits = shrunk
          ? own.every((value, i) => value >= Math.min(...around.map((p) => p[i])) && value <= Math.max(...around.map((p) => p[i])))
          : around.some((p) => p.every((value, i) => value === own[i]));
        if (!fits) differing++;
      }
    }
    return {
      pixels: `${screen.width}x${screen.height}`,
      covered: `${Math.round(box.width * devicePixelRatio)}x${Math.round(box.height * devicePixelRatio)}`,
      differing,
    };
  });

  function assertShowsPicture(shown, what) {
    assert.equal(shown.pixels, shown.covered, `${what}: the screen's pixels against what it covers`);
    assert.equal(shown.differing, 0, `${what}: pixels that are not the picture's`);
  }

  // The screen whole in the window, the keys below it in view too, nothing to
  // scroll across to, and the screen as wide as the room or as high (nine
  // tenths at least, unless a whole multiple of the font's pixels is
  // kept at a pixel ratio of 1).
  function assertFits(fit, what, { fills = true } = {}) {
    const slack = 1;
    const { screen } = fit;
    assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= fit.width + slack && screen.bottom <= fit.height + slack,
              `${what}: the screen at ${JSON.stringify(screen)} in ${fit.width}x${fit.height}`);
    assert.ok(fit.keysBottom <= fit.height + slack, `${what}: the keys end at ${fit.keysBottom} of ${fit.height}`);
    assert.ok(fit.across <= fit.width, `${what}: the page is ${fit.across} wide in ${fit.width}`);
    const share = Math.max(fit.shownWidth / fit.roomAcross, fit.shownHeight / fit.roomDown);
    assert.ok(share >= 0.9 || !fills, `${what}: the screen ${fit.shownWidth}x${fit.shownHeight} in room of ${fit.roomAcross}x${fit.roomDown}`);
  }

  // Sets the window and waits for the page to fit itself to it.
  async function resizeTo(page, viewport) {
    await page.setViewport(viewport);
    await page.waitFor((width) => innerWidth === width, 700, viewport.width).catch(() => {});
    await sleep(100);
  }

  describe('damaged program data', () => {
    // The page with its program's data damaged as a download or a careless
    // edit could: its base64 text, or the gzip stream inside it.
    const page = readFileSync(pageFile, 'utf8');
    const data = /(<script id="program-wasm" type="application\/octet-stream">)([^<]*)(<\/script>)/.exec(page);
    const gzipped = Buffer.from(data[2], 'base64');
    const base64Of = (bytes) => bytes.toString('base64');
    const middle = Math.floor(data[2].length / 2);
    const damages = {
      'a character that is no base64': data[2].slice(0, middle) + '!' + data[2].slice(middle + 1),
      'base64 cut short by a character': data[2].slice(0, -1).replace(/=+$/, '').slice(0, -1),
      'a gzip stream with bytes changed in its middle': base64Of(Buffer.concat([
        gzipped.subarray(0, gzipped.length / 2), Buffer.alloc(64, 0xff), gzipped.subarray(gzipped.length / 2 + 64)])),
      'a gzip stream cut short': base64Of(gzipped.subarray(0, gzipped.length / 2)),
      'a gzip stream with a wrong check sum': base64Of(Buffer.concat([gzipped.subarray(0, -8), Buffer.alloc(8, 0x55)])),
      'gzipped bytes that are no WebAssembly': base64Of(gzipSync(Buffer.from(gunzipSync(gzipped).subarray(100)))),
    };
    const folder = mkdtempSync(path.join(tmpdir(), 'progresija-damaged-'));
    after(() => rmSync(folder, { recursive: true, force: true }));

    for (const [name, damaged] of Object.entries(damages)) {
      check(`${name}: the cannot-run notice, no keys, no screen, no error`, async () => {
        const file = path.join(folder, `${name.replace(/[^a-z]+/g, '-')}.html`);
        writeFileSync(file, page.replace(data[0], () => data[1] + damaged + data[3]));
        await withPage(async (opened) => {
          await opened.waitFor(() => !document.getElementById('cannot-run').hidden, 5000);
          await sleep(300);
          const shown = await opened.evaluate(() => ({
            keys: document.getElementById('touch-keys').getBoundingClientRect().height,
            mirror: document.getElementById('mirror').textContent,
            spoken: document.getElementById('spoken').textContent,
          }));
          assert.deepEqual(shown, { keys: 0, mirror: '', spoken: '' });
        }, pathToFileURL(file).href, { menu: false });
      });
    }

    check('without scripts: a notice that the program needs them, and no keys', async () => {
      const browserPage = await engine.browser.newPage();
      try {
        await browserPage.setJavaScriptEnabled(false);
        await browserPage.goto(pageUrl);
        const shown = await browserPage.evaluate(() => {
          const notice = document.querySelector('noscript');
          return {
            notice: notice ? notice.textContent : '',
            keys: document.getElementById('touch-keys').getBoundingClientRect().height,
          };
        });
        assert.match(shown.notice, /needs JavaScript/);
        assert.equal(shown.keys, 0, 'the keys are hidden');
      } finally {
        await browserPage.close();
      }
    }, 'withoutScript');
  });

  describe('identity', () => {
    check('an icon of the program\'s own glyphs, and the version in the help text', () => withPage(async (page) => {
      const version = /project\(progresija VERSION ([0-9.]+)/.exec(
        readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8'))[1];
      const found = await page.evaluate(async () => {
        const icon = document.querySelector('link[rel="icon"]').href;
        const picture = new Image();
        picture.src = icon;
        await picture.decode();
        return { icon: icon.slice(0, 22), width: picture.naturalWidth, height: picture.naturalHeight,
                 help: document.getElementById('keyboard-help').textContent };
      });
      assert.deepEqual({ icon: found.icon, width: found.width, height: found.height },
                       { icon: 'data:image/png;base64,', width: 16, height: 16 });
      assert.ok(found.help.includes(`Progresija ${version}`), found.help);
    }));
  });

  describe('phones', () => {
    const phones = [[320, 568], [360, 640], [375, 667], [390, 844], [412, 915]];
    for (const deviceScaleFactor of [1, 2, 3]) {
      check(`at a pixel ratio of ${deviceScaleFactor}, every phone from 320x568 to 412x915, upright and turned`, () => {
        const phone = !whyCannot(engineName, 'phone');
        const [first] = phones;
        return withPage(async (page) => {
          for (const [width, height] of phones) {
            for (const [across, down] of [[width, height], [height, width]]) {
              await resizeTo(page, { width: across, height: down, deviceScaleFactor, phone });
              const fit = await layout(page);
              if (phone) assert.equal(fit.width, across, `${across}x${down}: laid out as wide as the phone`);
              assertFits(fit, `${across}x${down} at ${deviceScaleFactor}`);
              assertShowsPicture(await screenAgainstPicture(page), `${across}x${down} at ${deviceScaleFactor}`);
            }
          }
        }, pageUrl, { viewport: { width: first[0], height: first[1], deviceScaleFactor, phone } });
      });
    }
  });

  describe('zoom', () => {
    // Zooming in by a factor divides the window's size in CSS pixels by it
    // and multiplies the pixel ratio by it; that is what these set.
    check('zoomed from 100% to 400%, the screen grows until it meets the window, and the page reflows', () => withPage(
      async (page) => {
        const sizes = [];
        for (const zoom of [1, 2, 3, 4]) {
          await resizeTo(page, { width: 1920 / zoom, height: 1080 / zoom, deviceScaleFactor: zoom });
          const fit = await layout(page);
          // At 100% the desktop's whole multiple, below the room, is kept.
          assertFits(fit, `${zoom * 100}%`, { fills: zoom > 1 });
          assertShowsPicture(await screenAgainstPicture(page), `${zoom * 100}%`);
          sizes.push(fit.devicePixels);
        }
        assert.ok(sizes[1] > sizes[0], `the screen in device pixels at 100% and 200%: ${sizes.join(', ')}`);
        // 1280 pixels wide at 400% leaves 320 CSS pixels: no scrolling across.
        await resizeTo(page, { width: 320, height: 256, deviceScaleFactor: 4 });
        assertFits(await layout(page), '320x256 at 400%');
      }));
  });

  describe('paste', () => {
    check('text pasted with Ctrl+V is typed, each line\'s end as Enter', () => withPage(async (page) => {
      const example = examples.get('a');
      await press(page, 'a');
      await waitForText(page, /A1 =/);
      await page.paste('1\r\n5\r9\n');
      assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
      assertBeep((await waitForTones(page, 1))[0]);
    }));

    check('Ctrl+V is no key of the program\'s: at the menu a pasted e gives the menu in colour, no beep', () => withPage(
      async (page) => {
        await page.paste('e');
        const coloured = examples.get('menu in colour');
        assert.deepEqual(await waitForScreen(page, coloured.rows), coloured.rows);
        await sleep(300);
        assert.deepEqual(await tones(page), [], 'no beep');
      }));

    check('a pasted line keeps to the line input\'s 255 characters, with one bell for the rest', () => withPage(
      async (page) => {
        const ones = async () => (await screenText(page)).join('').split('1').length - 1;
        await press(page, 'a');
        await waitForText(page, /A1 =/);
        const before = await ones();
        await page.paste('1'.repeat(300));
        await page.waitFor((count) => [...document.querySelectorAll('#mirror > div')]
          .map((line) => line.textContent).join('').split('1').length - 1 >= count, 15000, before + 255);
        await sleep(300);
        assert.equal(await ones(), before + 255);
        assert.equal((await tones(page)).length, 1, 'one bell');
      }));
  });

  describe('the keyboard', () => {
    check('F6 takes the focus to the touch keys and Shift+Tab gives it back; the page says so', () => withPage(
      async (page) => {
        const focused = () => page.evaluate(
          () => document.activeElement?.getAttribute('data-code') ?? document.activeElement?.id ?? null);
        const help = await page.evaluate(() => document.getElementById('keyboard-help')?.textContent ?? '');
        assert.match(help, /F6/);
        assert.match(help, /Shift\+Tab/);
        await page.press('F6');
        assert.equal(await focused(), 'KeyA', 'F6 moved the focus to the first touch key');
        await page.press('Tab');
        assert.equal(await focused(), 'KeyB', 'Tab moves on through the page');
        await page.pressWith('ShiftLeft', 'Tab');
        await page.pressWith('ShiftLeft', 'Tab');
        assert.equal(await focused(), 'screen', 'Shift+Tab from the first key is back on the screen');
        await press(page, 'e');
        const coloured = examples.get('menu in colour');
        assert.deepEqual(await waitForScreen(page, coloured.rows), coloured.rows, 'the keys are the program\'s again');
        assert.deepEqual(await tones(page), [], 'none of these keys reached the program as a key that beeps');
      }));
  });

  describe('for screen readers and braille', () => {
    // Every update of the live region, as the text of its one element, from
    // the moment this is called.
    const recordReadOuts = (page) => page.evaluate(() => {
      window.__readOuts = [];
      const spoken = document.getElementById('spoken');
      new MutationObserver(() => {
        window.__readOuts.push({ elements: spoken.children.length, text: spoken.textContent });
      }).observe(spoken, { childList: true });
    });
    const readOuts = (page) => page.evaluate(() => window.__readOuts);

    check('each beep is told in the polite live region, a new element each time', () => withPage(async (page) => {
      await recordReadOuts(page);
      await press(page, 'x');
      await page.waitFor(() => window.__readOuts.length >= 1, 3000);
      await page.evaluate(() => { window.__firstNote = document.getElementById('spoken').firstElementChild; });
      await waitForTones(page, 1);
      await press(page, 'x');
      await waitForTones(page, 2);
      await page.waitFor(() => window.__readOuts.length >= 2, 3000);
      assert.deepEqual((await readOuts(page)).map((update) => update.text), ['Beep', 'Beep']);
      assert.equal(await page.evaluate(() => document.getElementById('spoken').getAttribute('aria-live')), 'polite');
      assert.equal(await page.evaluate(() => document.getElementById('spoken').firstElementChild !== window.__firstNote), true,
                   'the second beep is a new announcement');
    }));

    check('each screen is read out once, the changed rows in order in one element, then the beep', () => withPage(
      async (page) => {
        await recordReadOuts(page);
        const example = examples.get('a');
        await press(page, ...example.keys);
        assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
        await waitForTones(page, 1);
        await page.waitFor(() => /Beep$/.test(window.__readOuts.at(-1)?.text ?? ''), 3000);
        const updates = await readOuts(page);
        assert.ok(updates.every((update) => update.elements === 1), 'one element an update');
        const said = updates.map((update) => update.text).join('\n').split('\n');
        const working = example.rows.filter((row) => /\S/.test(row) && !/Ievadiet|=\s*[0-9]*$/.test(row));
        for (const row of example.rows.filter((row) => /\S/.test(row))) {
          assert.ok(said.includes(row), `"${row}" read out: ${JSON.stringify(said)}`);
        }
        // The working, from the sum's first line to the key line, once and in order.
        const from = said.indexOf(example.rows[8]);
        assert.deepEqual(said.slice(from), [...example.rows.slice(8, 12), example.rows[14], 'Beep'], 'the working');
        assert.equal(said.filter((line) => line === example.rows[9]).length, 1, 'each row once');
        assert.ok(working.length > 0);
        // No name that a screen reader would say before every update.
        const names = await page.evaluate(() => ['mirror', 'spoken'].map(
          (id) => document.getElementById(id).getAttribute('aria-label')));
        assert.deepEqual(names, [null, null]);
        assert.equal(await page.evaluate(() => document.getElementById('mirror').getAttribute('aria-live')), null,
                     'the mirror is not read out as well');
      }));

    check('Tab from the page goes to the screen, not to the program; keys then reach the program', () => withPage(
      async (page) => {
        assert.equal(await page.evaluate(() => document.activeElement === document.body), true, 'the body at load');
        await page.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
        assert.equal(await page.evaluate(() => document.getElementById('screen').getAttribute('role')), 'textbox');
        await press(page, 'e');
        const coloured = examples.get('menu in colour');
        assert.deepEqual(await waitForScreen(page, coloured.rows), coloured.rows);
        await sleep(300);
        assert.deepEqual(await tones(page), [], 'Tab gave the program no key');
      }));
  });
  // Last, as WebKit keeps to what it copied itself over what xclip offers
  // the later pastes.
  describe('copy and print', () => {
    // What the page put on the clipboard at each copy, seen after it.
    const recordCopies = (page) => page.evaluate(() => {
      window.__copies = [];
      window.addEventListener('copy', (event) => window.__copies.push(event.clipboardData.getData('text/plain')));
    });

    check('Copy text copies the screen\'s 25 lines; the program keeps the focus and gets no key', () => withPage(
      async (page) => {
        const example = examples.get('a');
        await press(page, ...example.keys);
        assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
        await waitForTones(page, 1);
        await recordCopies(page);
        await page.click('#copy-text');
        await page.waitFor(() => window.__copies.length > 0, 3000);
        const [copied] = await page.evaluate(() => window.__copies);
        assert.equal(copied, example.rows.join('\n') + '\n');
        assert.equal((await tones(page)).length, 1, 'no key reached the program');
        assert.notEqual(await page.evaluate(() => document.activeElement.id), 'copy-text', 'the focus stays');
      }));

    check('the browser\'s Copy with nothing selected copies the screen; with a selection, the selection', () => withPage(
      async (page) => {
        const menu = examples.get('menu');
        await recordCopies(page);
        await page.page.keyboard.down('ControlLeft');
        await page.page.keyboard.press('Insert', { commands: ['Copy'] });
        await page.page.keyboard.up('ControlLeft');
        await page.waitFor(() => window.__copies.length > 0, 3000);
        assert.equal((await page.evaluate(() => window.__copies))[0], menu.rows.join('\n') + '\n');
        await page.evaluate(() => getSelection().selectAllChildren(document.getElementById('keyboard-help')));
        await page.page.keyboard.down('ControlLeft');
        await page.page.keyboard.press('Insert', { commands: ['Copy'] });
        await page.page.keyboard.up('ControlLeft');
        await page.waitFor(() => window.__copies.length > 1, 3000);
        assert.equal((await page.evaluate(() => window.__copies))[1], '', 'the browser copies the selection itself');
      }), 'copyShortcut');

    check('printed, the page is the screen\'s 25 lines as text, without the keys and the help', () => withPage(
      async (page) => {
        const menu = examples.get('menu');
        await page.page.emulateMediaType('print');
        const printed = await page.evaluate(() => {
          const shown = (id) => document.getElementById(id).getBoundingClientRect().height > 0;
          const mirror = document.getElementById('mirror');
          return {
            screen: shown('screen'), keys: shown('touch-keys'), help: shown('keyboard-help'),
            lines: [...mirror.children].map((line) => line.textContent),
            linesShown: [...mirror.children].filter((line) => line.getBoundingClientRect().height > 10).length,
            monospace: /monospace/.test(getComputedStyle(mirror).fontFamily),
          };
        });
        assert.deepEqual(printed, {
          screen: false, keys: false, help: false, lines: menu.rows, linesShown: 25, monospace: true,
        });
      }), 'printing');
  });
});

describe('less motion', () => {
  for (const engineName of chosenEngines()) {
    test(`${engineName}: where the user asks for less motion, the cursor stays lit`, { timeout: testTimeoutMs }, async () => {
      const engine = await launchEngine(engineName, { reducedMotion: true });
      try {
        const page = await engine.openPage();
        try {
          assert.equal(await page.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches), true);
          const seen = [];
          for (let i = 0; i < 8; i++) {
            seen.push((await readCells(page)).cursor);
            await sleep(60);
          }
          assert.ok(seen.every(Boolean), `the cursor seen ${seen.filter(Boolean).length} times of ${seen.length}`);
          assert.deepEqual(await page.errors(), [], 'errors in the page');
        } finally {
          await page.close();
        }
      } finally {
        await engine.close();
      }
    });
  }
});

describe('the font', () => {
  test("the page carries the screen font's licence notice, word for word", () => {
    const notice = readFileSync(new URL('../../LICENSES/Terminus-OFL-1.1.txt', import.meta.url), 'utf8');
    assert.ok(readFileSync(pageFile, 'utf8').includes(notice), 'the notice is not in the page');
  });
});
