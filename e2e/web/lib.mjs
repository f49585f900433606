// Drives the browser page in three engines: Chromium through puppeteer-core
// over the DevTools protocol, Firefox through puppeteer-core over WebDriver
// BiDi, and WebKitGTK through WebKitWebDriver and selenium-webdriver under a
// private Xvfb. Each engine opens the page, types real key events, clicks,
// resizes the window and runs functions in the page; the text mirror, the
// canvas's pixels, the recorded tones and the timings are all read through
// those functions, the same way in every engine.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer as createHttpServer, get } from 'node:http';
import { createServer } from 'node:net';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, By } from 'selenium-webdriver';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const pageFile = process.env.PROGRESIJA_PAGE || path.join(root, 'build-web/progresija.html');
export const pageUrl = pathToFileURL(pageFile).href;
const fontJson = JSON.stringify([...readFileSync(path.join(root, 'console/web/page/font-8x16.bin'))]);

export const columns = 80, rows = 25, cellWidth = 8, cellHeight = 16;
export const vga = {
  black: 0x000000, blue: 0x0000AA, lightGray: 0xAAAAAA, lightBlue: 0x5555FF, yellow: 0xFFFF55,
};

export const engineNames = ['chromium', 'firefox', 'webkit'];

// What a driver cannot do in an engine, and why.
const usLayoutOnly = 'types each character at the place of the US key that types it: '
  + 'no other keyboard layout can be simulated';
const noEarlyScript = 'runs no script before the page\'s own, and has no setting to turn WebAssembly off';
const cannotDo = {
  firefox: {
    otherLayouts: `WebDriver BiDi ${usLayoutOnly}`,
    phone: 'lays a page out as a phone does only in Chromium\'s emulation',
    lighthouse: 'Lighthouse audits pages in Chromium only',
    withoutScript: 'WebDriver BiDi cannot switch scripts off for one page',
    printing: 'WebDriver BiDi cannot lay a page out for print',
    copyShortcut: 'WebDriver BiDi types no editing command with a key',
  },
  webkit: {
    otherLayouts: `WebKitWebDriver ${usLayoutOnly}`,
    phone: 'lays a page out as a phone does only in Chromium\'s emulation',
    withoutWebAssembly: `WebKitWebDriver ${noEarlyScript}`,
    ownCompiling: 'WebKitWebDriver runs no script before the page\'s own, so cannot hold back or fail its compiling',
    lighthouse: 'Lighthouse audits pages in Chromium only',
    withoutScript: 'WebKitWebDriver cannot switch scripts off for one page',
    printing: 'WebKitWebDriver cannot lay a page out for print',
    copyShortcut: 'WebKitWebDriver types no editing command with a key',
  },
};

// Why the engine's driver cannot do `what`, or undefined when it can.
export function whyCannot(engineName, what) {
  return cannotDo[engineName]?.[what];
}

// The engines named in PROGRESIJA_ENGINES (comma-separated), or all three.
export function chosenEngines() {
  const chosen = (process.env.PROGRESIJA_ENGINES || engineNames.join(',')).split(',').filter(Boolean);
  for (const name of chosen) {
    if (!engineNames.includes(name)) throw new Error(`PROGRESIJA_ENGINES: no engine "${name}"`);
  }
  return chosen;
}

// Serves the page from 127.0.0.1, gzipped as web servers send it; any other
// path is not found. Resolves to { url, close }.
export async function servePage(file = pageFile) {
  const gzipped = gzipSync(readFileSync(file), { level: 9 });
  const server = createHttpServer((request, response) => {
    if (request.url !== '/progresija.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Encoding': 'gzip' });
    response.end(gzipped);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/progresija.html`, close: () => server.close() };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pollMs = 10;
const menuTimeoutMs = 10000;
const defaultWindow = { width: 1024, height: 768 };

// Runs in the page before its own script where the engine can (after it
// loaded where not): records every tone (its wave, frequency, and when it
// started and stopped), every audio context made, every animation frame
// asked for, the timer callbacks run and the canvas drawing done, whether the page kept each key from the browser (and how many
// audio contexts there were once it had handled the key), and what its
// Content-Security-Policy refused.
export function recorders() {
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__violations.push(`${event.effectiveDirective} refused ${event.blockedURI || 'an inline one'}`);
  });
  window.__tones = [];
  window.__audioContexts = 0;
  // The page's calls that put its audio context to sleep and wake it, in order.
  window.__audioCalls = [];
  window.__animationFrames = 0;
  window.__keys = [];
  const Original = window.AudioContext;
  window.AudioContext = class extends Original {
    constructor(...options) {
      super(...options);
      window.__audioContexts++;
    }
  };
  for (const name of ['suspend', 'resume']) {
    const call = Original.prototype[name];
    Original.prototype[name] = function (...args) {
      window.__audioCalls.push(name);
      return call.apply(this, args);
    };
  }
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
  // Timer callbacks run and canvas drawing done, for what runs at rest.
  window.__timerCalls = 0;
  window.__draws = 0;
  for (const name of ['setTimeout', 'setInterval']) {
    const original = window[name].bind(window);
    window[name] = (callback, ...rest) => original((...args) => {
      window.__timerCalls++;
      return typeof callback === 'function' ? callback(...args) : undefined;
    }, ...rest);
  }
  for (const name of ['putImageData', 'fillRect', 'drawImage']) {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      window.__draws++;
      return original.apply(this, args);
    };
  }
  const requestAnimationFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.__animationFrames++;
    return requestAnimationFrame(callback);
  };
  // Seen after the page's own listener on the document has run.
  window.addEventListener('keydown', (event) => {
    window.__keys.push({ code: event.code, prevented: event.defaultPrevented, audioContexts: window.__audioContexts });
  });
}

// WebKit's driver reports no script errors: the page collects them itself.
function errorRecorder() {
  window.__errors = [];
  window.addEventListener('error', (event) => window.__errors.push(event.message));
  window.addEventListener('unhandledrejection', (event) => window.__errors.push(String(event.reason)));
}

// The keys of a US PC keyboard by KeyboardEvent.code as WebDriver types
// them (its key values; U+E006 is the main Enter, U+E007 the keypad's,
// which WebKit reports as the main one).
const webDriverKeyOfCode = {
  Enter: '\uE006', NumpadEnter: '\uE007', Escape: '\uE00C', Backspace: '\uE003', Space: ' ', Tab: '\uE004',
  ShiftLeft: '\uE008', ControlLeft: '\uE009', ArrowDown: '\uE015', F1: '\uE031', F6: '\uE036',
  Period: '.', Comma: ',', Minus: '-', Slash: '/',
};
const webDriverNumpadDigit = 0xE01A;
// The keypad's 0 to 3 with Num Lock off: Insert, End, ArrowDown, PageDown.
const webDriverNumpadWithoutNumLock = ['\uE05C', '\uE056', '\uE05B', '\uE055'];
const keysOfNumpadWithoutNumLock = ['Insert', 'End', 'ArrowDown', 'PageDown'];

function webDriverKey(code) {
  if (webDriverKeyOfCode[code]) return webDriverKeyOfCode[code];
  const letter = /^Key([A-Z])$/.exec(code), digit = /^Digit([0-9])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  if (digit) return digit[1];
  throw new Error(`no WebDriver key for "${code}"`);
}

function webDriverKeypadKey(digit, numLock) {
  const value = Number(digit);
  if (numLock) return String.fromCharCode(webDriverNumpadDigit + value);
  if (!webDriverNumpadWithoutNumLock[value]) throw new Error(`no keypad key ${digit} without Num Lock`);
  return webDriverNumpadWithoutNumLock[value];
}

// engine.openPage(url, instrument, { viewport, menu }) opens the page, runs
// `instrument` in it (the recorders unless told otherwise) and waits for the
// menu (unless `menu` is false). Chromium and Firefox run it before the
// page's own script, WebKit after the page loaded. `viewport` ({ width,
// height, deviceScaleFactor, phone }) is the window's inner size and pixel
// ratio from the start; `phone` (Chromium only) lays the page out as a
// phone with a touch screen does.
// What every engine's page offers:
//   reopen(url)                     the page again in the same tab, after another
//   evaluate(fn, ...args)           runs fn in the page, returns its result
//   evaluateScript(source)          runs a script as the driver's own
//   waitFor(fn, timeout, ...args)   until fn in the page returns true
//   press(code), pressWith(modifierCode, code), pressKeypad(digit, numLock)
//   paste(text)                     puts text on the clipboard, presses Ctrl+V
//   typeOnLayout([{ code, key, shift }])   Chromium only: see whyCannot
//   click(selector), setViewport({ width, height, deviceScaleFactor })
//   errors(), violations(), requests()   script errors, what the page's
//                                   policy refused and URLs asked for so far
//   close()

// Chromium and Firefox, through puppeteer.
class PuppeteerPage {
  constructor(page) {
    this.page = page;
    this.errorsSeen = [];
    this.requestsSeen = [];
    page.on('pageerror', (error) => this.errorsSeen.push(error.message));
    page.on('request', (request) => this.requestsSeen.push(request.url()));
  }

  async open(url, instrument, viewport) {
    if (viewport) await this.setViewport(viewport);
    await this.page.evaluateOnNewDocument(instrument);
    await this.page.goto(url);
  }

  // Opens the page again in the same tab, which shows another page first;
  // the instrument runs again.
  async reopen(url) {
    await this.page.goto('about:blank');
    await this.page.goto(url);
    await waitForMenu(this);
  }

  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }

  // Runs a whole script as the driver's own, which the page's policy does
  // not govern (as it would an eval in the page).
  evaluateScript(source) { return this.page.evaluate(source); }

  async waitFor(fn, timeout, ...args) { await this.page.waitForFunction(fn, { timeout }, ...args); }

  press(code) { return this.page.keyboard.press(this.keyOf(code)); }

  async pressWith(modifierCode, code) {
    await this.page.keyboard.down(this.keyOf(modifierCode));
    await this.page.keyboard.press(this.keyOf(code));
    await this.page.keyboard.up(this.keyOf(modifierCode));
  }

  click(selector) { return this.page.click(selector); }

  setViewport({ phone = false, ...size }) {
    return this.page.setViewport({ ...size, isMobile: phone, hasTouch: phone });
  }

  async errors() { return this.errorsSeen; }

  violations() { return this.evaluate(() => window.__violations); }

  async requests() { return this.requestsSeen; }

  close() { return this.page.close(); }
}

class ChromiumPage extends PuppeteerPage {
  // puppeteer types a key by its code as the US layout does.
  keyOf(code) { return code; }

  // The clipboard is written with the page's permission; a headless
  // Chromium pastes on Ctrl+V when the key event carries its command.
  async paste(text) {
    const origin = new URL(this.page.url()).origin;
    if (origin !== 'null') {
      await this.page.browserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-sanitized-write']);
    }
    await this.page.evaluate((text) => navigator.clipboard.writeText(text), text);
    await this.page.keyboard.down('ControlLeft');
    await this.page.keyboard.press('KeyV', { commands: ['Paste'] });
    await this.page.keyboard.up('ControlLeft');
  }

  // A keypad key as Chromium reports it with Num Lock on (a digit) or off
  // (the key printed under the digit), through the DevTools protocol.
  async pressKeypad(digit, numLock) {
    const session = await this.page.createCDPSession();
    const key = numLock ? digit : keysOfNumpadWithoutNumLock[Number(digit)];
    const event = { code: `Numpad${digit}`, key, windowsVirtualKeyCode: numLock ? 0x60 + Number(digit) : 0, location: 3 };
    await session.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event, ...(numLock ? { text: digit } : {}) });
    await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
    await session.detach();
  }

  // Keys as another keyboard layout types them, as trusted events: the key
  // at the place `code` typing `key`, with Shift where the layout needs it.
  async typeOnLayout(keys) {
    const session = await this.page.createCDPSession();
    const shiftModifier = 8;
    for (const { code, key, shift = false } of keys) {
      const text = key.length === 1 ? { text: key } : {};
      const event = { code, key, modifiers: shift ? shiftModifier : 0 };
      await session.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event, ...text });
      await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
    }
    await session.detach();
  }
}

class FirefoxPage extends PuppeteerPage {
  // puppeteer over BiDi sends a one-character key as it is: the WebDriver
  // key value (its own name for Enter is the keypad's).
  keyOf(code) { return webDriverKey(code); }

  pressKeypad(digit, numLock) { return this.page.keyboard.press(webDriverKeypadKey(digit, numLock)); }

  // Firefox lets a page write the clipboard after a click (on the page's
  // text, which takes no focus and starts nothing).
  async paste(text) {
    await this.page.click('#keyboard-help');
    await this.page.evaluate((text) => navigator.clipboard.writeText(text), text);
    await this.pressWith('ControlLeft', 'KeyV');
  }
}

class PuppeteerEngine {
  static async launch(name, options = {}) {
    const browser = await puppeteer.launch(name === 'chromium' ? chromiumLaunch(options) : firefoxLaunch(options));
    return new PuppeteerEngine(name, browser);
  }

  constructor(name, browser) {
    this.name = name;
    this.browser = browser;
  }

  async version() { return this.browser.version(); }

  // The browser's processes, for what they use while idle.
  processRoot() { return this.browser.process().pid; }

  async openPage(url = pageUrl, instrument = recorders, { viewport = null, menu = true } = {}) {
    const Page = this.name === 'chromium' ? ChromiumPage : FirefoxPage;
    const page = new Page(await this.browser.newPage());
    await page.open(url, instrument, viewport);
    if (menu) await waitForMenu(page);
    return page;
  }

  close() { return this.browser.close(); }
}

// launchEngine's options: preciseTimers (Firefox rounds its clocks to a
// millisecond unless told not to), reducedMotion (the user asks for less
// motion, as the system's setting does).
function chromiumLaunch({ reducedMotion = false }) {
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (reducedMotion) args.push('--force-prefers-reduced-motion');
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return { executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args };
}

function firefoxLaunch({ preciseTimers = false, reducedMotion = false }) {
  const extraPrefsFirefox = { 'media.autoplay.default': 0 };
  if (preciseTimers) extraPrefsFirefox['privacy.reduceTimerPrecision'] = false;
  if (reducedMotion) extraPrefsFirefox['ui.prefersReducedMotion'] = 1;
  return {
    browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', headless: true, extraPrefsFirefox,
  };
}

// WebKitGTK: MiniBrowser under WebKitWebDriver, on an X display of our own.
// A WebKit window's pixel ratio is fixed when the browser starts
// (GDK_SCALE), so a page is opened anew in a browser of the ratio asked for.
class WebKitPage {
  constructor(webkit) {
    this.webkit = webkit;
    this.session = null;
    // What the page reported in browsers of another pixel ratio.
    this.earlier = { errors: [], violations: [], requests: [] };
  }

  async open(url, instrument, { viewport = null, menu = true } = {}) {
    this.url = url;
    this.instrument = instrument;
    this.viewport = viewport;
    this.session = await this.webkit.session(viewport?.deviceScaleFactor ?? 1);
    await this.session.driver.manage().window().setRect(defaultWindow);
    if (viewport) await this.setInnerSize(viewport);
    // No hook runs before the page's script, and the driver runs none while
    // the page loads: the recorders start here, after the load, which may
    // come before the menu or after it. Nothing they watch happens before
    // the first key.
    await this.session.driver.get(url);
    await this.evaluate(errorRecorder);
    await this.evaluate(instrument);
    if (menu) await waitForMenu(this);
  }

  async reopen(url) {
    await this.session.driver.get('about:blank');
    await this.open(url, this.instrument, { viewport: this.viewport });
  }

  async evaluate(fn, ...args) {
    return this.session.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  evaluateScript(source) { return this.session.driver.executeScript(source); }

  async waitFor(fn, timeout, ...args) {
    const until = Date.now() + timeout;
    while (!(await this.evaluate(fn, ...args))) {
      if (Date.now() > until) throw new Error(`timed out after ${timeout} ms waiting for ${fn}`);
      await sleep(pollMs);
    }
  }

  async type(...values) {
    const actions = this.session.driver.actions();
    for (const value of values) actions.keyDown(value);
    for (const value of values.reverse()) actions.keyUp(value);
    await actions.perform();
  }

  press(code) { return this.type(webDriverKey(code)); }

  pressWith(modifierCode, code) { return this.type(webDriverKey(modifierCode), webDriverKey(code)); }

  pressKeypad(digit, numLock) { return this.type(webDriverKeypadKey(digit, numLock)); }

  async click(selector) { await (await this.session.driver.findElement(By.css(selector))).click(); }

  async setViewport(viewport) {
    if ((viewport.deviceScaleFactor ?? 1) !== this.session.scale) {
      this.earlier = {
        errors: await this.errors(), violations: await this.violations(), requests: await this.requests(),
      };
      await this.session.driver.get('about:blank');
      await this.open(this.url, this.instrument, { viewport });
    } else {
      await this.setInnerSize(viewport);
    }
  }

  // The window's size is set so that its inner size is the one asked for.
  async setInnerSize({ width, height }) {
    const frame = await this.evaluate(() => ({ width: outerWidth - innerWidth, height: outerHeight - innerHeight }));
    await this.session.driver.manage().window().setRect({ width: width + frame.width, height: height + frame.height });
  }

  // The clipboard of the browser's X display is given the text by xclip,
  // which serves it until the next paste or the end.
  async paste(text) {
    this.webkit.stopClipboard();
    const xclip = startOwnProcess('xclip', ['-selection', 'clipboard', '-display', this.webkit.display.name],
                                  { stdio: ['pipe', 'ignore', 'ignore'] });
    this.webkit.clipboard = xclip;
    await new Promise((resolve, reject) => {
      xclip.on('error', reject);
      xclip.stdin.end(text, resolve);
    });
    // xclip takes the clipboard a moment after it has read the text: until
    // the display hands out this text, a paste would get the one before.
    const until = Date.now() + menuTimeoutMs;
    while (this.clipboardText() !== text) {
      if (Date.now() > until) throw new Error('xclip did not take the clipboard');
      await sleep(pollMs);
    }
    await this.pressWith('ControlLeft', 'KeyV');
  }

  clipboardText() {
    try {
      return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-display', this.webkit.display.name],
                          { encoding: 'utf8', timeout: 2000, stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      return null;
    }
  }

  async errors() { return [...this.earlier.errors, ...await this.evaluate(() => window.__errors)]; }

  async violations() { return [...this.earlier.violations, ...await this.evaluate(() => window.__violations)]; }

  // The driver reports no requests: the page's own address and its resource
  // timing, which lists every URL it fetched other than data: ones.
  async requests() {
    const fetched = await this.evaluate(
      () => [location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)]);
    return [...this.earlier.requests, ...fetched];
  }

  async close() { await this.session.driver.get('about:blank'); }
}

class WebKitEngine {
  static async launch(options) {
    const display = await startXvfb();
    return new WebKitEngine(display, options);
  }

  constructor(display, { reducedMotion = false } = {}) {
    this.name = 'webkit';
    this.display = display;
    this.reducedMotion = reducedMotion;
    this.sessions = new Map();
    this.clipboard = null;
  }

  // One driver and browser for each pixel ratio, started when first needed.
  async session(scale) {
    if (!this.sessions.has(scale)) {
      this.sessions.set(scale, await startWebKitSession(this.display.name, scale, this.reducedMotion));
    }
    return this.sessions.get(scale);
  }

  stopClipboard() {
    this.clipboard?.kill();
    this.clipboard = null;
  }

  async version() {
    const capabilities = await (await this.session(1)).driver.getCapabilities();
    return `${capabilities.get('browserName')} (WebKitGTK) ${capabilities.get('browserVersion')}`;
  }

  // The driver, and the browser it started, of the pages at a pixel ratio of 1.
  processRoot() { return this.sessions.get(1).service.pid; }

  async openPage(url = pageUrl, instrument = recorders, options = {}) {
    const page = new WebKitPage(this);
    await page.open(url, instrument, options);
    return page;
  }

  async close() {
    this.stopClipboard();
    for (const session of this.sessions.values()) {
      await session.driver.quit().catch(() => {});
      session.service.kill();
    }
    this.sessions.clear();
    this.display.process.kill();
  }
}

const ownProcesses = new Set();
process.on('exit', () => { for (const child of ownProcesses) child.kill(); });

function startOwnProcess(command, args, options) {
  const child = spawn(command, args, options);
  ownProcesses.add(child);
  child.on('exit', () => ownProcesses.delete(child));
  return child;
}

// Xvfb picks a free display itself and writes its number to file
// descriptor 3.
async function startXvfb() {
  const xvfb = startOwnProcess('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                               { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (status) => reject(new Error(`Xvfb stopped (${status})`)));
  });
  return { name: `:${number}`, process: xvfb };
}

async function freeLoopbackPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function driverAnswers(port) {
  return new Promise((resolve) => {
    const request = get({ host: '127.0.0.1', port, path: '/status', timeout: 1000 }, (response) => {
      response.resume();
      resolve(response.statusCode === 200);
    });
    request.on('error', () => resolve(false));
    request.on('timeout', () => { request.destroy(); resolve(false); });
  });
}

// GTK's animations setting is what WebKitGTK reports as the user's wish
// for less motion; a settings file of its own turns them off.
function gtkWithoutAnimations() {
  const home = mkdtempSync(path.join(tmpdir(), 'progresija-gtk-'));
  mkdirSync(path.join(home, 'gtk-3.0'));
  writeFileSync(path.join(home, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
  process.on('exit', () => rmSync(home, { recursive: true, force: true }));
  return home;
}

async function startWebKitSession(display, scale, reducedMotion) {
  const port = await freeLoopbackPort();
  const env = { ...process.env, DISPLAY: display, GDK_SCALE: String(scale), NO_AT_BRIDGE: '1' };
  if (reducedMotion) env.XDG_CONFIG_HOME = gtkWithoutAnimations();
  const service = startOwnProcess(process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver',
                                  [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  const until = Date.now() + menuTimeoutMs;
  while (!(await driverAnswers(port))) {
    if (Date.now() > until || service.exitCode !== null) throw new Error('WebKitWebDriver did not start');
    await sleep(50);
  }
  const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({ browserName: 'MiniBrowser' }).build();
  return { driver, service, scale };
}

export async function launchEngine(name, options = {}) {
  return name === 'webkit' ? WebKitEngine.launch(options) : PuppeteerEngine.launch(name, options);
}

export async function screenText(page) {
  return page.evaluate(() => [...document.querySelectorAll('#mirror > div')].map((line) => line.textContent));
}

function mirrorShows(source) {
  return [...document.querySelectorAll('#mirror > div')].some((line) => new RegExp(source).test(line.textContent));
}

export async function waitForText(page, pattern, timeout = 5000) {
  const source = pattern instanceof RegExp ? pattern.source : pattern.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  await page.waitFor(mirrorShows, timeout, source);
}

function waitForMenu(page) { return waitForText(page, /Izvelieties formulu!/, menuTimeoutMs); }

// Waits until the mirror shows `expected` (25 rows, no trailing blanks);
// on a timeout the assertion shows the difference.
export async function waitForScreen(page, expected, timeout = 5000) {
  try {
    await page.waitFor(
      (expected) => [...document.querySelectorAll('#mirror > div')].every((line, i) => line.textContent === expected[i]),
      timeout, expected);
  } catch {
    // Falls through to the caller's comparison, which names the rows.
  }
  return screenText(page);
}

// Waits until the line under the screen that says the program ended is
// shown (or hidden), and returns its text.
export async function waitForEndedLine(page, shown, timeout = 5000) {
  await page.waitFor((shown) => document.getElementById('ended').hidden !== shown, timeout, shown);
  return page.evaluate(() => document.getElementById('ended').textContent);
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
  for (const key of keys) await page.press(codeOfKey(key));
}

export async function pressShifted(page, code) {
  await page.pressWith('ShiftLeft', code);
}

export async function tones(page) {
  return page.evaluate(() => window.__tones);
}

export async function waitForTones(page, count, timeout = 3000) {
  await page.waitFor((count) => window.__tones.filter((tone) => tone.stop !== null).length >= count, timeout, count);
  return tones(page);
}

// Every cell of the canvas against the font: for each cell the character
// whose glyph it shows in two colours (from the mirror's text), its
// foreground and background as 0xRRGGBB (foreground null for a blank), and
// whether its pixels are exactly that glyph. The cursor's two scan lines
// (13 and 14) are left out of the comparison and reported apart, with
// where the cursor was seen drawn, in the canvas or over it.
export async function readCells(page) {
  // The font goes in and the cells come out as JSON text: one string
  // crosses WebDriver BiDi far faster than thousands of values.
  return JSON.parse(await page.evaluate((fontJson, columns, rows, cellWidth, cellHeight) => {
    const font = JSON.parse(fontJson);
    // The program's own picture, which the screen shows scaled.
    const canvas = document.getElementById('frame');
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
    // The cursor drawn over the canvas, by an element of its own, where it is
    // lit at this moment of its blink.
    const over = document.getElementById('cursor');
    if (over && !over.hidden && getComputedStyle(over).opacity !== '0') {
      const [r, g, b] = getComputedStyle(over).backgroundColor.match(/[0-9]+/g).map(Number);
      cursor = { column: Number(over.getAttribute('data-column')), row: Number(over.getAttribute('data-row')),
                 rgb: (r << 16) | (g << 8) | b };
    }
    return JSON.stringify({ cells, cursor });
  }, fontJson, columns, rows, cellWidth, cellHeight));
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
