// Figures of the browser edition, one column per engine: the page's size,
// the first frame after navigation, key to painted screen, and what runs
// while the program waits for a key; then Lighthouse's scores, where
// Chromium is among the engines.
//   node bench.mjs [--runs N]       (N page loads per engine, default 10)
// PROGRESIJA_ENGINES picks the engines, as for the tests.
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chosenEngines, launchEngine, pageFile, pageUrl, press, waitForText } from './lib.mjs';
import { audit, categories } from './lighthouse.mjs';

const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 10;
// Three seconds hold whole blinks of every engine's caret and the page's
// cursor (500 and 600 ms), so none is counted short by where it falls.
const idleMs = 3000, settleMs = 1000;
// The page puts its speaker to sleep this long after its last sound.
const speakerRestMs = 5000;
const digits = '1234567890';

// Runs in the page before its script where the engine can (after the load
// in WebKit), and after each key notes the time to the end of its drawing and to the start of the
// next animation frame (the frame that shows it). While no key is being
// measured it asks for no frames, and counts the frames the page asks for,
// the timer callbacks that run and the canvas draws. The first frame is the
// page's own mark, which it sets when its first screen is drawn and its
// text is in the mirror.
function instrument() {
  // Whether the blink's timer started after this ran, so that its
  // callbacks are counted.
  const timersSeenFromStart = !performance.getEntriesByName('progresija-first-frame').length;
  const figures = window.__figures = { keys: [], pageFrames: 0, timerCalls: 0, draws: 0, timersSeenFromStart };
  let pendingKey = null;
  const requestAnimationFrameOriginal = window.requestAnimationFrame.bind(window);
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = putImageData.apply(this, args);
    figures.draws++;
    if (pendingKey !== null) {
      const key = pendingKey;
      pendingKey = null;
      const drawn = performance.now() - key;
      // Whether a frame began after the key and before its drawing was done:
      // then the key shows a frame later than the first one after it.
      const missed = frameAfterKey !== null;
      requestAnimationFrameOriginal(() => figures.keys.push({ drawn, frame: performance.now() - key, missed }));
    }
    return result;
  };
  const fillRect = CanvasRenderingContext2D.prototype.fillRect;
  CanvasRenderingContext2D.prototype.fillRect = function (...args) {
    figures.draws++;
    return fillRect.apply(this, args);
  };
  window.requestAnimationFrame = (callback) => { figures.pageFrames++; return requestAnimationFrameOriginal(callback); };
  for (const name of ['setTimeout', 'setInterval']) {
    const original = window[name].bind(window);
    window[name] = (callback, ...rest) =>
      original((...args) => { figures.timerCalls++; return callback(...args); }, ...rest);
  }
  // The first frame after each key, asked for as the key comes.
  let frameAfterKey = null;
  window.addEventListener('keydown', (event) => {
    pendingKey = event.timeStamp;
    frameAfterKey = null;
    requestAnimationFrameOriginal((time) => { if (pendingKey === event.timeStamp) frameAfterKey = time; });
  }, true);
}

// The processor time of every thread of a process and all its descendants,
// to the nanosecond, from the scheduler's own count in /proc (the tick
// counts in /proc/PID/stat are 10 ms steps, too coarse for a few ms a
// second): a map from each thread's id to its process's id and its time.
function threadTimes(rootPid) {
  const parentOf = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The fields after the command name, which is in parentheses.
      parentOf.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { continue; }
  }
  const inTree = (pid) => {
    for (let at = pid; at > 1; at = parentOf.get(at) ?? 0) if (at === rootPid) return true;
    return false;
  };
  const times = new Map();
  for (const pid of parentOf.keys()) {
    if (!inTree(pid)) continue;
    let threads;
    try { threads = readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const thread of threads) {
      try {
        const ns = Number(readFileSync(`/proc/${pid}/task/${thread}/schedstat`, 'utf8').split(' ')[0]);
        const name = readFileSync(`/proc/${pid}/task/${thread}/comm`, 'utf8').trim();
        times.set(Number(thread), { pid, ns, name });
      } catch { continue; }
    }
  }
  return times;
}

const perSecond = (count) => count * 1000 / idleMs;

// The processor time per second the browser's processes use in idleMs,
// all of them together and, of their main threads, the busiest: the page's
// own (its renderer's or its content process's), unless the browser's
// window itself costs more. A thread started meanwhile counts whole; one
// that ended meanwhile is not seen (a browser at rest starts and ends none).
async function idleProcessorMs(engine) {
  const before = threadTimes(engine.processRoot());
  await sleep(idleMs);
  const after = threadTimes(engine.processRoot());
  let wholeNs = 0, mainNs = 0;
  const byName = new Map();
  for (const [thread, { pid, ns, name }] of after) {
    const used = ns - (before.get(thread)?.ns ?? 0);
    wholeNs += used;
    byName.set(name, (byName.get(name) ?? 0) + used);
    if (thread === pid && before.has(thread)) mainNs = Math.max(mainNs, used);
  }
  return { whole: perSecond(wholeNs / 1e6), main: perSecond(mainNs / 1e6), byName };
}

// Of the values there are (a page without the first frame's mark has none).
function median(values) {
  const sorted = values.filter((value) => value !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : null;
}
const ms = (value) => (value === null ? 'no mark' : `${value.toFixed(1)} ms`);
const sleep = (delay) => new Promise((resolve) => setTimeout(resolve, delay));

const firstFrameOf = (page) =>
  page.evaluate(() => performance.getEntriesByName('progresija-first-frame')[0]?.startTime ?? null);

// One load: the first frame, a second to settle and two seconds idle on
// the menu, then the first
// key (the menu in colour), a whole new screen (formula a) and digits
// echoed at its prompt. The page is first opened in a new tab, then again
// in that tab after another page, which is where the figures come from.
async function measureLoad(engine) {
  const page = await engine.openPage(pageUrl, instrument);
  try {
    const newTab = await firstFrameOf(page);
    await page.reopen(pageUrl);
    const firstFrame = await firstFrameOf(page);

    // Idle once the load's work is over (the browsers compile WebAssembly
    // again, optimised, in the background for a while after the load).
    await sleep(settleMs);
    const before = await page.evaluate(() => ({ ...window.__figures }));
    const processorMs = await idleProcessorMs(engine);
    const after = await page.evaluate(() => ({ ...window.__figures }));
    const idle = {
      frames: after.pageFrames - before.pageFrames,
      timers: before.timersSeenFromStart ? perSecond(after.timerCalls - before.timerCalls) : null,
      draws: perSecond(after.draws - before.draws),
      processorMs: processorMs.whole,
      mainThreadMs: processorMs.main,
      byName: processorMs.byName,
    };

    await press(page, 'e');
    await page.waitFor(() => window.__figures.keys.length >= 1, 5000);
    await press(page, 'a');
    await page.waitFor(() => window.__figures.keys.length >= 2, 5000);
    await waitForText(page, /A1 = ?$/);
    for (const digit of digits) {
      await press(page, digit);
      await sleep(20);
    }
    await page.waitFor((count) => window.__figures.keys.length >= count, 5000, 2 + digits.length);
    const keys = await page.evaluate(() => window.__figures.keys);
    // Idle again at the prompt, once the keys are done with and the speaker
    // they woke has gone back to sleep.
    await sleep(speakerRestMs + settleMs);
    const afterKeys = await idleProcessorMs(engine);
    return { newTab, firstFrame, idle, afterKeys, firstKey: keys[0], newScreen: keys[1], echoes: keys.slice(2) };
  } finally {
    await page.close();
  }
}

// A page with nothing but the menu's title and the mark, opened the same
// way: what the browser itself takes before any page's first frame.
const emptyFolder = mkdtempSync(path.join(tmpdir(), 'progresija-bench-'));
process.on('exit', () => rmSync(emptyFolder, { recursive: true, force: true }));
const emptyFile = path.join(emptyFolder, 'empty.html');
writeFileSync(emptyFile, '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>empty</title></head>' +
  '<body><div id="mirror"><div>Izvelieties formulu!</div></div>' +
  "<script>performance.mark('progresija-first-frame');</script></body></html>\n");
const emptyUrl = pathToFileURL(emptyFile).href;

// The fair yardstick of a blinking cursor: the browser's own caret,
// blinking in a focused text field on a page of nothing else.
const caretFile = path.join(emptyFolder, 'caret.html');
writeFileSync(caretFile, '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>caret</title></head>' +
  '<body><input id="field" aria-label="field" autofocus></body></html>\n');
const caretUrl = pathToFileURL(caretFile).href;

async function measureCaret(engine) {
  const page = await engine.openPage(caretUrl, () => {}, { menu: false });
  try {
    await page.evaluate(() => document.getElementById('field').focus());
    await sleep(settleMs);
    return await idleProcessorMs(engine);
  } finally {
    await page.close();
  }
}

async function measureEmpty(engine) {
  const page = await engine.openPage(emptyUrl, () => {});
  try {
    await page.reopen(emptyUrl);
    return await firstFrameOf(page);
  } finally {
    await page.close();
  }
}

async function measureEngine(name) {
  const engine = await launchEngine(name, { preciseTimers: true });
  try {
    // The first load also pays for starting the browser's renderer; it is
    // reported apart.
    const cold = await measureLoad(engine);
    const loads = [], empties = [], carets = [];
    for (let run = 0; run < runs; run++) {
      loads.push(await measureLoad(engine));
      empties.push(await measureEmpty(engine));
      carets.push(await measureCaret(engine));
    }
    await sleep(idleMs / 4);
    const alone = (await idleProcessorMs(engine)).whole;
    return { version: await engine.version(), cold, loads, empties, carets, alone };
  } finally {
    await engine.close();
  }
}


const latency = (keys) =>
  `${ms(median(keys.map((key) => key.frame)))} / ${ms(Math.max(...keys.map((key) => key.frame)))}`;

const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

// Each key of the session (e, a, then the digits) with its slowest frame
// over all the loads.
const sessionKeys = ['e', 'a', ...digits];
function slowestFrames(loads) {
  const keysOf = (load) => [load.firstKey, load.newScreen, ...load.echoes];
  return sessionKeys.map((_, i) => ms(Math.max(...loads.map((load) => keysOf(load)[i].frame))));
}

// The keys of all the loads whose drawing was not done when the first
// frame after them began, of all the keys.
function missedFrames(loads) {
  const keys = loads.flatMap((load) => [load.firstKey, load.newScreen, ...load.echoes]);
  return `${keys.filter((key) => key.missed).length} of ${keys.length}`;
}

function rowsOf({ cold, loads, empties, carets, alone }) {
  const page = readFileSync(pageFile);
  const idle = loads.map((load) => load.idle);
  const timed = idle.filter((one) => one.timers !== null);
  return [
    String(gzipSync(page, { level: 9 }).length),
    String(page.length),
    ms(median(loads.map((load) => load.firstFrame))),
    ms(median(empties)),
    ms(median(loads.map((load) => load.newTab))),
    ms(cold.newTab),
    latency(loads.map((load) => load.firstKey)),
    ms(median(loads.map((load) => load.firstKey.drawn))),
    latency(loads.map((load) => load.newScreen)),
    latency(loads.flatMap((load) => load.echoes)),
    ms(median(loads.flatMap((load) => load.echoes).map((key) => key.drawn))),
    missedFrames(loads),
    String(Math.max(...idle.map((one) => one.frames))),
    median(idle.map((one) => one.draws)).toFixed(1),
    timed.length ? median(timed.map((one) => one.timers)).toFixed(1) : 'not seen',
    ms(mean(idle.map((one) => one.mainThreadMs))),
    ms(mean(carets.map((one) => one.main))),
    ms(mean(idle.map((one) => one.processorMs))),
    ms(mean(carets.map((one) => one.whole))),
    ms(mean(loads.map((load) => load.afterKeys.whole))),
    ms(alone),
    ...slowestFrames(loads),
  ];
}

const labels = [
  ['size: the page, gzipped (bytes)', '<= 100 KB'],
  ['size: the page as it is (bytes)', ''],
  ['first frame: navigation to the menu\'s text (median)', '<= 50 ms'],
  ['first frame: an empty page the same way (median)', ''],
  ['first frame: the page in a new tab (median)', ''],
  ['first frame: the same, the browser\'s first load', ''],
  ['first key: key to its frame (median / max)', '<= 16 ms'],
  ['first key: key to drawn (median)', ''],
  ['later keys: new screen, key to its frame (median / max)', '<= 16 ms'],
  ['later keys: digit echoed, key to its frame (median / max)', '<= 16 ms'],
  ['later keys: digit echoed, key to drawn (median)', ''],
  ['keys drawn only after the next frame began', '0'],
  ['idle: animation frames asked for in 3 s (max)', '0'],
  ['idle: canvas draws per second (median)', 'the blink only'],
  ['idle: timer callbacks per second (median)', 'the blink only'],
  ['idle: the page\'s main thread, processor time per second (mean)', 'within 5 ms of the caret page'],
  ['idle: the same for a page with a blinking caret in a text field', ''],
  ['idle: the browser\'s processor time per second (mean)', 'within 5 ms of the caret page'],
  ['idle: the same for the page with a blinking caret', ''],
  ['idle: the browser\'s, at a prompt after the keys, the speaker asleep (mean)', 'within 5 ms of the caret page'],
  ['idle: the same with the page closed', ''],
  ...sessionKeys.map((key) => [`slowest frame of the key ${key} (max over the loads)`, '<= 16 ms']),
];

// Where the idle time goes: the threads, by name, that take the most of it
// with the page open and with the caret page, per second, over all loads.
const threadsShown = 6;
function busiestThreads({ loads, carets }) {
  const perLoad = (all) => {
    const sums = new Map();
    for (const { byName } of all) for (const [name, ns] of byName) sums.set(name, (sums.get(name) ?? 0) + ns);
    return new Map([...sums].map(([name, ns]) => [name, perSecond(ns / 1e6) / all.length]));
  };
  const page = perLoad(loads.map((load) => load.idle)), caret = perLoad(carets);
  const names = [...new Set([...page.keys(), ...caret.keys()])];
  names.sort((a, b) => Math.max(page.get(b) ?? 0, caret.get(b) ?? 0) - Math.max(page.get(a) ?? 0, caret.get(a) ?? 0));
  return names.slice(0, threadsShown)
    .map((name) => `${name} ${(page.get(name) ?? 0).toFixed(1)} / ${(caret.get(name) ?? 0).toFixed(1)}`).join('; ');
}

const columns = [];
for (const name of chosenEngines()) {
  const measured = await measureEngine(name);
  columns.push({ name, version: measured.version, rows: rowsOf(measured), threads: busiestThreads(measured) });
}

const labelWidth = Math.max(...labels.map(([label]) => label.length));
const widths = columns.map((column) => Math.max(18, column.version.length, ...column.rows.map((row) => row.length)));
const line = (label, cells, goal) =>
  `${label.padEnd(labelWidth)}  ${cells.map((cell, i) => cell.padStart(widths[i])).join('  ')}  ${goal}`.trimEnd();
console.log(`${runs} page loads per engine, after a first one`);
console.log(line('', columns.map((column) => column.version), 'goal'));
labels.forEach(([label, goal], row) => console.log(line(label, columns.map((column) => column.rows[row]), goal)));
console.log('\nidle: the busiest threads, ms a second, with the page / with the caret page');
for (const column of columns) console.log(`  ${column.name}: ${column.threads}`);

if (chosenEngines().includes('chromium')) {
  const { scores, shortfalls } = await audit();
  console.log(`\nLighthouse (Chromium, the page served gzipped from 127.0.0.1): ${
    categories.map((name) => `${name} ${Math.round(scores[name] * 100)}`).join(', ')}`);
  if (shortfalls.length) console.log(`  short of full marks: ${shortfalls.join('; ')}`);
}
