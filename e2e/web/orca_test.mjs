// The page with Orca, end to end: Firefox ESR and Chromium, headful on the
// display e2e/web/orca.sh made, keys typed by xdotool as a keyboard would,
// and what Orca says read from its debug file's SPEECH OUTPUT lines as it
// says it. A user who loads the page hears the menu, presses Tab (or
// clicks the screen) and types straight into the program, with no Orca+A,
// and hears formula a's working in its order and the beep.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { pageUrl, workedExamples } from './lib.mjs';

const examples = workedExamples();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const speechTimeoutMs = 15000;
// A proxy that answers nothing: no request can leave the machine.
const deadProxy = '127.0.0.1:9';

const started = [];
function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: 'ignore', ...options });
  started.push(child);
  return child;
}
process.on('exit', () => { for (const child of started) child.kill(); });

// What Orca has said so far, one entry a SPEECH OUTPUT line.
const speech = [];

// Orca writes its debug file through a buffer unless the file is a
// terminal: `script` gives it one, and passes on each line as it comes.
function startOrca() {
  const orca = start('script', ['-qfec', 'orca --replace --debug-file=/dev/stdout', '/dev/null'],
                     { stdio: ['pipe', 'pipe', 'ignore'] });
  // One utterance may run over several lines (a text with line breaks).
  let text = '';
  orca.stdout.on('data', (chunk) => {
    text += chunk.toString('utf8');
    for (;;) {
      const said = /SPEECH OUTPUT: '([\s\S]*?)' ?\{'established/.exec(text);
      if (!said) break;
      speech.push(said[1].replace(/\s+/g, ' ').trim());
      text = text.slice(said.index + said[0].length);
    }
    // Nothing but a line that has begun to say something need be kept.
    const begun = text.lastIndexOf('SPEECH OUTPUT:');
    text = begun < 0 ? text.slice(-100) : text.slice(begun);
  });
}

async function startSpeechStack() {
  start('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately']);
  start('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '-L', 'module-null-sink',
                       '-L', 'module-native-protocol-unix']);
  execFileSync('gsettings', ['set', 'org.gnome.desktop.interface', 'toolkit-accessibility', 'true']);
  start('speech-dispatcher', ['-s', '-t', '0']);
  await sleep(1000);
  startOrca();
  await waitForSpeech(0, (said) => said.includes('Screen reader on.'), 'Orca starting');
}

// Waits until what Orca said from entry `from` on satisfies `enough`.
async function waitForSpeech(from, enough, what, timeout = speechTimeoutMs) {
  const until = Date.now() + timeout;
  while (!enough(speech.slice(from))) {
    if (Date.now() > until) {
      assert.fail(`${what}: Orca said ${JSON.stringify(speech.slice(from))}`);
    }
    await sleep(50);
  }
  return speech.slice(from);
}

// Whether `said` holds every one of `texts` in that order (each as part
// of one line of speech, or of the lines run together).
function inOrder(said, texts) {
  const whole = said.join(' ');
  let at = 0;
  for (const text of texts) {
    const found = whole.indexOf(text.replace(/\s+/g, ' ').trim(), at);
    if (found < 0) return false;
    at = found + 1;
  }
  return true;
}

const engines = {
  firefox: () => puppeteer.launch({
    browser: 'firefox', headless: false, executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    extraPrefsFirefox: {
      'media.autoplay.default': 0, 'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1',
      'network.proxy.http_port': 9, 'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': 9,
      'accessibility.force_disabled': 0,
    },
  }),
  chromium: () => puppeteer.launch({
    headless: false, executablePath: process.env.CHROMIUM || '/usr/bin/chromium', defaultViewport: null,
    args: ['--force-renderer-accessibility', `--proxy-server=${deadProxy}`, '--window-position=0,0',
           '--window-size=1200,900', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  }),
};

// The browser's X window showing the page, by its title.
function windowOfPage() {
  const found = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Progresija']).toString().trim();
  return found.split('\n').pop();
}

// A click at the middle of the element `selector`, through the X server.
async function click(page, selector) {
  const place = await page.evaluate((selector) => {
    const box = document.querySelector(selector).getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2),
             top: outerHeight - innerHeight, left: (outerWidth - innerWidth) / 2 };
  }, selector);
  execFileSync('xdotool', ['mousemove', '--window', windowOfPage(), String(place.x + place.left),
                           String(place.y + place.top), 'click', '1']);
}

// A key through the X server, only while the page has the keyboard (never
// the browser's own address bar).
async function key(page, name) {
  assert.equal(await page.evaluate(() => document.hasFocus()), true, `the page has the focus before ${name}`);
  execFileSync('xdotool', ['key', '--clearmodifiers', name]);
  await sleep(150);
}

const xdotoolNames = { Enter: 'Return', Esc: 'Escape' };

describe('Orca', () => {
  before(startSpeechStack, { timeout: 30000 });
  // The speech stack's processes would keep node waiting on their pipes.
  after(() => { for (const child of started) child.kill(); });

  // How each engine puts the user into the program: Tab once in Firefox,
  // a click on the screen in Chromium.
  const ways = { firefox: 'Tab', chromium: 'click' };
  for (const engineName of ['firefox', 'chromium']) {
    test(`${engineName}: the menu at load, then formula a typed straight in and read out in order`,
         { timeout: 120000 }, async (t) => {
      const browser = await engines[engineName]();
      try {
        const [page] = await browser.pages();
        const loaded = speech.length;
        await page.goto(pageUrl);
        const menu = examples.get('menu').rows.filter((row) => row.trim());
        await waitForSpeech(loaded, (said) => inOrder(said, menu.slice(0, 3)), 'the menu at load');
        // The document gets the keyboard from a click in it, on text that
        // takes no focus, as a window manager would give it.
        await click(page, '#keyboard-help');
        await page.waitFor?.(() => document.hasFocus());
        const typed = speech.length;
        if (ways[engineName] === 'Tab') await key(page, 'Tab');
        else await click(page, '#screen');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
        await sleep(1000);
        // Typed as a user who listens: each prompt heard before it is answered
        // (Orca says only the last of several updates that pile up while it
        // echoes keys).
        const heard = ['Ievadiet A1:', 'Ievadiet An:', 'Ievadiet A[5] vertibu:', '=25'];
        for (const name of examples.get('a').keys) {
          await key(page, xdotoolNames[name] ?? name);
          if (name === 'a' || name === 'Enter') {
            const prompt = heard.shift();
            await waitForSpeech(typed, (said) => said.some((line) => line.includes(prompt)), `after ${name}`);
          }
        }
        const rows = examples.get('a').rows.filter((row) => row.trim());
        const working = rows.slice(rows.findIndex((row) => row.includes('S[5]=')));
        const said = await waitForSpeech(typed, (said) => inOrder(said, ['Ievadiet A1:', ...working, 'Beep']),
                                         'formula a');
        // Orca in browse mode would have taken the letter a to the touch key
        // a, and the digits to headings.
        assert.ok(!said.some((line) => /push button|heading/.test(line)), `browse mode: ${JSON.stringify(said)}`);
        assert.equal(said.filter((line) => line.includes('=10:2*5=')).length, 1, 'the working once');
        t.diagnostic(`Orca said: ${JSON.stringify(said)}`);
      } finally {
        await browser.close();
      }
    });
  }
});
