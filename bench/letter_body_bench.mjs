// The letter body view in Chromium: sanitising a 500 KB newsletter (pictures hidden), and
// sanitising with drawing it into the shadow root, drawing a letter already sanitised again
// (a return to it, a change of theme or layout), and for scale the browser's parse alone,
// each the median and 95th percentile of 25 runs after 5 warm-ups.
// Run from the repository: node bench/letter_body_bench.mjs (needs frontend/dist and node_modules).

import { startHarness } from '../frontend/tests/browser/harness.mjs';
import { startLetterServers } from '../frontend/tests/browser/letterServers.mjs';

const targetBytes = 500 * 1024;

/** A newsletter the way mailing services make them: nested tables, inline styles, remote pictures, tracked links. */
function newsletter() {
  const parts = ['<style>.cell{padding:12px;font-family:Arial} .btn{background:url(https://cdn.example/b.png)}</style><table width="600" align="center">'];
  let n = 0;
  while (parts.join('').length < targetBytes) {
    n++;
    parts.push(`<tr><td class="cell" style="background-color:#f4f4f4;width:280px"><img src="https://cdn.example/p${n}.jpg" width="260" height="140">`
      + `<h3 style="color:#222;margin:8px 0">Товар недели №${n}</h3><p style="color:#555;font-size:14px;line-height:20px">Скидка ${n % 50}% на всё, `
      + `что вы давно хотели. Только до воскресенья — успейте оформить заказ и получить подарок.</p>`
      + `<a href="https://track.example/c?u=${n}" style="display:inline-block;padding:10px 18px;background:#e33;color:#fff">Купить</a></td>`
      + `<td class="cell" style="width:280px"><font color="#333">Описание ${n}</font><div style="background-image:url('https://cdn.example/bg${n}.png')">&nbsp;</div></td></tr>`);
  }
  parts.push('</table>');
  return parts.join('');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.round(0.95 * (xs.length - 1))];
const figures = (xs) => `median ${median(xs).toFixed(1)} ms, p95 ${p95(xs).toFixed(1)} ms`;
const harness = await startHarness();
const letters = await startLetterServers();
try {
  const page = await harness.context.newPage();
  await page.goto(letters.pageUrl);
  await page.waitForFunction(() => typeof window.showLetter === 'function');
  const html = newsletter();
  const runs = await page.evaluate(async (text) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const sanitise = [], draw = [], parse = [], redraw = [];
    for (let i = 0; i < 30; i++) {
      let t = performance.now();
      new DOMParser().parseFromString(text, 'text/html');
      if (i >= 5) parse.push(performance.now() - t);
      t = performance.now();
      window.sanitiseLetter(text, false);
      if (i >= 5) sanitise.push(performance.now() - t);
      t = performance.now();
      window.showLetter(text, i);
      await frame();
      if (i >= 5) draw.push(performance.now() - t);
      t = performance.now();
      window.showLetter(text, i);
      await frame();
      if (i >= 5) redraw.push(performance.now() - t);
    }
    return { sanitise, draw, parse, redraw };
  }, html);
  console.log(`newsletter ${(html.length / 1024).toFixed(0)} KB`);
  console.log(`parsing alone (the browser's DOMParser, for scale): ${figures(runs.parse)}`);
  console.log(`sanitise: ${figures(runs.sanitise)} (target 30 ms)`);
  console.log(`sanitise and draw to the next frame: ${figures(runs.draw)}`);
  console.log(`draw the same letter again to the next frame: ${figures(runs.redraw)}`);
} finally {
  await letters.close();
  await harness.close();
}
