// Lighthouse's audit of the page as a web server sends it (from 127.0.0.1,
// gzipped), in a headless Chromium of its own: the score of each category
// from 0 to 1, and the audits that fell short. Lighthouse needs node's
// fetch, which the tests turn off, so the audit runs in a node of its own:
// this file, run as `node lighthouse.mjs`, prints the result as JSON.
import { execFile } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

export const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const thisFile = fileURLToPath(import.meta.url);

export async function audit() {
  const { stdout } = await promisify(execFile)(process.execPath, [thisFile], { env: process.env, timeout: 120000 });
  return JSON.parse(stdout);
}

async function auditHere() {
  const { launch } = await import('chrome-launcher');
  const { default: lighthouse } = await import('lighthouse');
  const { servePage } = await import('./lib.mjs');
  const server = await servePage();
  const flags = ['--headless=new', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const chrome = await launch({ chromePath: process.env.CHROMIUM || '/usr/bin/chromium', chromeFlags: flags });
  try {
    const { lhr } = await lighthouse(server.url, { port: chrome.port, logLevel: 'error', onlyCategories: categories });
    const scores = Object.fromEntries(categories.map((name) => [name, lhr.categories[name].score]));
    const shortfalls = Object.values(lhr.audits)
      .filter((one) => one.score !== null && one.score < 1 && ['binary', 'numeric', 'metricSavings'].includes(one.scoreDisplayMode))
      .map((one) => `${one.id} ${one.score}${one.displayValue ? ` (${one.displayValue})` : ''}`);
    return { scores, shortfalls };
  } finally {
    await chrome.kill();
    server.close();
  }
}

if (process.argv[1] === thisFile) console.log(JSON.stringify(await auditHere()));
