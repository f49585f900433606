// Figures of the browser edition in headless Chromium, printed as a table:
// the first frame after navigation, key to painted screen, and what runs
// while the program waits for a key. (scripts/bench-web.sh adds the page's
// size.)  node bench.mjs [--runs N]
import { launchBrowser, pageUrl, press, waitForText } from './lib.mjs';

const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 10;

// Runs in the page before its script: notes when the canvas is first drawn
// into, and after each key the time to the end of its drawing and to the
// start of the next animation frame (the frame that shows it). While no key
// is being measured it asks for no frames, and counts the ones the page asks
// for and the timer callbacks that run.
function instrument() {
  const figures = window.__figures = { firstDraw: null, keys: [], pageFrames: 0, timerCalls: 0 };
  let pendingKey = null;
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = putImageData.apply(this, args);
    const now = performance.now();
    if (figures.firstDraw === null) figures.firstDraw = now;
    if (pendingKey !== null) {
      const key = pendingKey;
      pendingKey = null;
      const drawn = now - key;
      requestAnimationFrameOriginal(() => figures.keys.push({ drawn, frame: performance.now() - key }));
    }
    return result;
  };
  const requestAnimationFrameOriginal = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => { figures.pageFrames++; return requestAnimationFrameOriginal(callback); };
  for (const name of ['setTimeout', 'setInterval']) {
    const original = window[name].bind(window);
    window[name] = (callback, ...rest) =>
      original((...args) => { figures.timerCalls++; return callback(...args); }, ...rest);
  }
  window.addEventListener('keydown', (event) => { pendingKey = event.timeStamp; }, true);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const ms = (value) => `${value.toFixed(1)} ms`;

const browser = await launchBrowser();
const firstDraws = [], firstPaints = [], firstKeys = [], newScreens = [], echoes = [], idle = [];
// The first load also pays for starting the browser's renderer; it is
// reported apart.
let coldDraw = null;
for (let run = -1; run < runs; run++) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(instrument);
  await page.goto(pageUrl);
  await waitForText(page, /Izvelieties formulu!/);
  const load = await page.evaluate(() => ({
    firstDraw: window.__figures.firstDraw,
    firstPaint: (performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime ?? null,
  }));
  if (run < 0) {
    coldDraw = load.firstDraw;
    await page.close();
    continue;
  }
  firstDraws.push(load.firstDraw);
  if (load.firstPaint !== null) firstPaints.push(load.firstPaint);

  // Idle: two seconds on the menu with nothing typed.
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const before = await session.send('Performance.getMetrics');
  const counted = await page.evaluate(() => ({ ...window.__figures }));
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const afterwards = await session.send('Performance.getMetrics');
  const now = await page.evaluate(() => ({ ...window.__figures }));
  const metric = (metrics, name) => metrics.metrics.find((m) => m.name === name).value;
  idle.push({
    frames: now.pageFrames - counted.pageFrames,
    timers: (now.timerCalls - counted.timerCalls) / 2,
    taskMs: (metric(afterwards, 'TaskDuration') - metric(before, 'TaskDuration')) * 1000 / 2,
  });

  // The first key (the menu in colour; it also makes the audio context),
  // then a whole new screen (formula a), then digits echoed at its prompt.
  await press(page, 'e');
  await page.waitForFunction(() => window.__figures.keys.length >= 1);
  await press(page, 'a');
  await page.waitForFunction(() => window.__figures.keys.length >= 2);
  await waitForText(page, /A1 = ?$/);
  for (const digit of '1234567890') {
    await press(page, digit);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await page.waitForFunction(() => window.__figures.keys.length >= 12);
  const keys = await page.evaluate(() => window.__figures.keys);
  firstKeys.push(keys[0]);
  newScreens.push(keys[1]);
  echoes.push(...keys.slice(2));
  await page.close();
}
await browser.close();

const latency = (what, keys) => [
  [`${what}: key to drawn (median)`, ms(median(keys.map((k) => k.drawn))), ''],
  [`${what}: key to its frame (median / max)`,
   `${ms(median(keys.map((k) => k.frame)))} / ${ms(Math.max(...keys.map((k) => k.frame)))}`, '<= 16 ms'],
];
const rows = [
  ['navigation to the first frame drawn (median)', ms(median(firstDraws)), '<= 100 ms'],
  ['the same, the browser\'s first page load', ms(coldDraw), ''],
  ['first contentful paint (the page\'s text; median)',
   firstPaints.length ? ms(median(firstPaints)) : 'not reported', ''],
  ...latency('first key (audio context made)', firstKeys),
  ...latency('new screen (formula a)', newScreens),
  ...latency('digit echoed', echoes),
  ['animation frames the page asks for while idle (2 s, max)', String(Math.max(...idle.map((i) => i.frames))), '0'],
  ['timer callbacks per second while idle (median)', median(idle.map((i) => i.timers)).toFixed(1), 'the blink only'],
  ['main-thread task time while idle (median, per second)', ms(median(idle.map((i) => i.taskMs))), ''],
];
console.log(`headless Chromium, ${runs} page loads`);
for (const [what, value, goal] of rows) console.log(`${what.padEnd(56)} ${value.padStart(18)}   ${goal}`);
