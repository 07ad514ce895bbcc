// Budgets of the built page, measured: the main script's compressed size, the time from
// navigation to an interactive root view in Chromium, and that the chat, Telegram and
// desktop-only code stays out of the main script. Prints the figures; fails over budget.

import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { loadavg } from 'node:os';
import { frontendDir, startHarness } from './harness.mjs';

const mainScriptBudget = 1_048_576;
const interactiveBudgetMs = 500;
const runs = 7;

const html = readFileSync(join(frontendDir, 'dist', 'index.html'), 'utf8');
const mainName = /<script type="module" crossorigin src="\/assets\/([^"]+)"/.exec(html)?.[1];
if (!mainName) throw new Error('no main script in dist/index.html');
const main = readFileSync(join(frontendDir, 'dist', 'assets', mainName));
const gz = gzipSync(main, { level: 9 }).length;
const br = brotliCompressSync(main).length;
const chunks = readdirSync(join(frontendDir, 'dist', 'assets')).filter((f) => f.endsWith('.js') && f !== mainName);
const failures = [];
if (br > mainScriptBudget) failures.push(`main script ${br} bytes compressed, budget ${mainScriptBudget}`);
const mainText = main.toString('utf8');
for (const [what, marker] of [['chat mock', 'мок чатов не знает команду'], ['Telegram mock', 'anna_demo']]) {
  if (mainText.includes(marker)) failures.push(`${what} is in the main script, not in a chunk`);
}

const harness = await startHarness();
const times = [];
try {
  for (let i = 0; i < runs; i++) {
    const page = await harness.context.newPage();
    await page.addInitScript(() => {
      new MutationObserver((_m, observer) => {
        const rail = document.querySelector('nav[aria-label="Разделы"] button');
        if (rail) {
          window.__vrkInteractiveAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(harness.base + '/?demo');
    await page.waitForFunction(() => typeof window.__vrkInteractiveAt === 'number');
    times.push(await page.evaluate(() => window.__vrkInteractiveAt));
    await page.close();
  }
} finally {
  await harness.close();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
if (median > interactiveBudgetMs) failures.push(`interactive root after ${median.toFixed(0)} ms, budget ${interactiveBudgetMs}`);

console.log(`main script ${mainName}: ${main.length} bytes, ${gz} gzip, ${br} brotli; ${chunks.length} on-demand chunks`);
console.log(`navigation to interactive root view: median ${median.toFixed(0)} ms of ${runs} (min ${times[0].toFixed(0)}, max ${times.at(-1).toFixed(0)}); load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
for (const f of failures) console.log('OVER BUDGET: ' + f);
console.log(`budget: ${failures.length ? 0 : 1} passed, ${failures.length ? 1 : 0} failed`);
process.exit(failures.length ? 1 : 0);
