// The browser edition end to end, in Chromium, Firefox and WebKitGTK: the
// page opened from disk, typed at with real key events and touched, read
// back from its text mirror and its canvas. PROGRESIJA_ENGINES picks the
// engines (all three unless set).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import {
  cellAt, chosenEngines, codeOfKey, launchEngine, pageFile, pageUrl, press, pressShifted, readCells, screenText, tones,
  vga, waitForEndedLine, waitForScreen, waitForText, waitForTones, whyCannot, workedExamples,
} from './lib.mjs';

const examples = workedExamples();
const testTimeoutMs = 60000;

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

  // Each test opens its own page, and ends with no script errors and
  // nothing fetched.
  async function withPage(body, url = pageUrl) {
    const page = await engine.openPage(url);
    try {
      await body(page);
      assert.deepEqual(await page.errors(), [], 'errors in the page');
      await assertNothingFetched(page, url);
    } finally {
      await page.close();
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
      for (let i = 0; i < 8; i++) {
        seen.push((await readCells(page)).cursor);
        await new Promise((resolve) => setTimeout(resolve, 60));
      }
      const shown = seen.filter(Boolean);
      assert.ok(shown.length > 0 && shown.length < seen.length, 'the cursor blinks');
      assert.equal(new Set(shown.map((c) => `${c.column},${c.row}`)).size, 1);
      assert.equal(shown[0].rgb, vga.lightGray);
      // Waiting for a key, the page asks the browser for no animation frames.
      assert.equal(await page.evaluate(() => window.__animationFrames), 0);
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
      assert.equal(await page.evaluate(() => window.__audioContexts), 0, 'no audio before a key');
      await press(page, 'x');
      assertBeep((await waitForTones(page, 1))[0]);
      await pressShifted(page, 'KeyA');
      await pressShifted(page, 'KeyE');
      const played = await waitForTones(page, 3);
      played.forEach(assertBeep);
      assert.ok(played[1].stop <= played[2].start, 'one beep after the other');
      assert.equal(await page.evaluate(() => window.__audioContexts), 1, 'one audio context, from the first key');
      assert.deepEqual(await screenText(page), menu.rows);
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

  describe('a web server', () => {
    check('the same file served over HTTP works the same', async () => {
      const html = readFileSync(pageFile);
      const server = createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(html);
      });
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      try {
        const url = `http://127.0.0.1:${server.address().port}/progresija.html`;
        await withPage(async (page) => {
          await press(page, 'c', '1', 'Enter', '2', 'Enter', '3', 'Enter', '4', 'Enter');
          const example = examples.get('c');
          assert.deepEqual(await waitForScreen(page, example.rows), example.rows);
        }, url);
      } finally {
        server.close();
      }
    });
  });
});

describe('the font', () => {
  test("the page carries the screen font's licence notice, word for word", () => {
    const notice = readFileSync(new URL('../../LICENSES/Terminus-OFL-1.1.txt', import.meta.url), 'utf8');
    assert.ok(readFileSync(pageFile, 'utf8').includes(notice), 'the notice is not in the page');
  });
});
