// Figures of the browser edition, one column per engine: the page's size,
// the first frame after navigation, key to painted screen, and what runs
// while the program waits for a key.
//   node bench.mjs [--runs N]       (N page loads per engine, default 10)
// PROGRESIJA_ENGINES picks the engines, as for the tests.
import { readFileSync, readdirSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { chosenEngines, launchEngine, pageFile, pageUrl, press, waitForText } from './lib.mjs';

const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 10;
const idleMs = 2000;
const digits = '1234567890';

// Runs in the page before its script: notes when the mirror first shows the
// menu's title (where it runs only after the load, as in WebKit, the menu may
// already be there: it notes its own time then, which came after the menu),
// and after each key the time to the end of its drawing and
// to the start of the next animation frame (the frame that shows it). While
// no key is being measured it asks for no frames, and counts the frames the
// page asks for, the timer callbacks that run and the canvas draws.
function instrument() {
  const figures = window.__figures = {
    menuShown: null, menuShownBy: null, keys: [], pageFrames: 0, timerCalls: 0, draws: 0,
  };
  const menuTitle = 'Izvelieties formulu!';
  const menuShown = () => (document.getElementById('mirror')?.textContent ?? '').includes(menuTitle);
  if (menuShown()) {
    figures.menuShownBy = performance.now();
  } else {
    const observer = new MutationObserver(() => {
      if (!menuShown()) return;
      figures.menuShown = performance.now();
      observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true, characterData: true });
  }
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
      requestAnimationFrameOriginal(() => figures.keys.push({ drawn, frame: performance.now() - key }));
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
  window.addEventListener('keydown', (event) => { pendingKey = event.timeStamp; }, true);
}

// Processor time (user and system, in ms) of a process and all its
// descendants, from /proc.
function processorTimeMs(rootPid) {
  const parentOf = new Map(), ticksOf = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    // The fields after the command name, which is in parentheses.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parentOf.set(Number(entry), Number(fields[1]));
    ticksOf.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  const inTree = (pid) => {
    for (let at = pid; at > 1; at = parentOf.get(at) ?? 0) if (at === rootPid) return true;
    return false;
  };
  const ticksPerSecond = 100;
  let ticks = 0;
  for (const [pid, used] of ticksOf) if (inTree(pid)) ticks += used;
  return ticks * 1000 / ticksPerSecond;
}

const perSecond = (count) => count * 1000 / idleMs;

// The processor time per second the browser's processes use in idleMs.
async function idleProcessorMs(engine) {
  const before = processorTimeMs(engine.processRoot());
  await sleep(idleMs);
  return perSecond(processorTimeMs(engine.processRoot()) - before);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const ms = (value) => `${value.toFixed(1)} ms`;
const sleep = (delay) => new Promise((resolve) => setTimeout(resolve, delay));

// One load: the first frame, two seconds idle on the menu, then the first
// key (the menu in colour; it also makes the audio context), a whole new
// screen (formula a) and digits echoed at its prompt.
async function measureLoad(engine) {
  const page = await engine.openPage(pageUrl, instrument);
  try {
    const load = await page.evaluate(() => window.__figures);

    const before = await page.evaluate(() => ({ ...window.__figures }));
    const processorMs = await idleProcessorMs(engine);
    const after = await page.evaluate(() => ({ ...window.__figures }));
    const idle = {
      frames: after.pageFrames - before.pageFrames,
      // The blink's timer is counted only where it was started after the
      // instrument, which then also saw the menu come.
      timers: load.menuShown === null ? null : perSecond(after.timerCalls - before.timerCalls),
      draws: perSecond(after.draws - before.draws),
      processorMs,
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
    const firstFrame = { ms: load.menuShown ?? load.menuShownBy, bound: load.menuShown === null };
    return { firstFrame, idle, firstKey: keys[0], newScreen: keys[1], echoes: keys.slice(2) };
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
    const loads = [];
    for (let run = 0; run < runs; run++) loads.push(await measureLoad(engine));
    await sleep(idleMs / 4);
    const alone = await idleProcessorMs(engine);
    return { version: await engine.version(), cold, loads, alone };
  } finally {
    await engine.close();
  }
}

// An upper bound is marked as one.
function firstFrame(frames) {
  return `${frames.some((frame) => frame.bound) ? '<= ' : ''}${ms(median(frames.map((frame) => frame.ms)))}`;
}

const latency = (keys) =>
  `${ms(median(keys.map((key) => key.frame)))} / ${ms(Math.max(...keys.map((key) => key.frame)))}`;

function rowsOf({ cold, loads, alone }) {
  const page = readFileSync(pageFile);
  const idle = loads.map((load) => load.idle);
  const timed = idle.filter((one) => one.timers !== null);
  return [
    String(gzipSync(page, { level: 9 }).length),
    String(page.length),
    firstFrame(loads.map((load) => load.firstFrame)),
    firstFrame([cold.firstFrame]),
    latency(loads.map((load) => load.firstKey)),
    ms(median(loads.map((load) => load.firstKey.drawn))),
    latency(loads.map((load) => load.newScreen)),
    latency(loads.flatMap((load) => load.echoes)),
    ms(median(loads.flatMap((load) => load.echoes).map((key) => key.drawn))),
    String(Math.max(...idle.map((one) => one.frames))),
    median(idle.map((one) => one.draws)).toFixed(1),
    timed.length ? median(timed.map((one) => one.timers)).toFixed(1) : 'not seen',
    ms(idle.reduce((sum, one) => sum + one.processorMs, 0) / idle.length),
    ms(alone),
  ];
}

const labels = [
  ['size: the page, gzipped (bytes)', '<= 150 KB'],
  ['size: the page as it is (bytes)', ''],
  ['first frame: navigation to the menu\'s text (median)', '<= 100 ms'],
  ['first frame: the same, the browser\'s first load', ''],
  ['first key: key to its frame (median / max)', '<= 16 ms'],
  ['first key: key to drawn (median)', ''],
  ['later keys: new screen, key to its frame (median / max)', '<= 16 ms'],
  ['later keys: digit echoed, key to its frame (median / max)', '<= 16 ms'],
  ['later keys: digit echoed, key to drawn (median)', ''],
  ['idle: animation frames asked for in 2 s (max)', '0'],
  ['idle: canvas draws per second (median)', 'the blink only'],
  ['idle: timer callbacks per second (median)', 'the blink only'],
  ['idle: the browser\'s processor time per second (mean)', ''],
  ['idle: the same with the page closed', ''],
];

const columns = [];
for (const name of chosenEngines()) {
  const measured = await measureEngine(name);
  columns.push({ name, version: measured.version, rows: rowsOf(measured) });
}

const labelWidth = Math.max(...labels.map(([label]) => label.length));
const widths = columns.map((column) => Math.max(18, column.version.length, ...column.rows.map((row) => row.length)));
const line = (label, cells, goal) =>
  `${label.padEnd(labelWidth)}  ${cells.map((cell, i) => cell.padStart(widths[i])).join('  ')}  ${goal}`.trimEnd();
console.log(`${runs} page loads per engine, after a first one`);
console.log(line('', columns.map((column) => column.version), 'goal'));
labels.forEach(([label, goal], row) => console.log(line(label, columns.map((column) => column.rows[row]), goal)));
