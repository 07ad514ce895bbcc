// The letter writer in Chromium on the built page (demo back end): a keystroke in a
// 200 KB letter, and the streamed draft of the model (the demo's word-by-word pieces)
// from each change of the editor to a laid-out document.
// Run from the repository: node bench/writer_editor_bench.mjs (needs frontend/dist and node_modules).

import { startHarness } from '../frontend/tests/browser/harness.mjs';

const letterBytes = 200 * 1024;
const keystrokes = 60;

/** A long business letter: paragraphs, a list and a table every few screens. */
function longLetter() {
  const parts = [];
  let n = 0;
  while (parts.join('').length < letterBytes) {
    n++;
    parts.push(`<h2>Раздел ${n}</h2><p>Уважаемые коллеги, по пункту ${n} договора сообщаем, что оплата в размере ${n * 1000} руб. будет`
      + ` произведена до ${1 + (n % 28)}.03.2027. Просим подтвердить реквизиты и сроки поставки, а также прислать акт сверки.</p>`
      + `<ul><li>смета, ред. ${n}</li><li>график работ</li></ul>`
      + (n % 5 === 0 ? `<table><tbody><tr><th><p>Кто</p></th><th><p>Что</p></th></tr><tr><td><p>Илья</p></td><td><p>договор ${n}</p></td></tr></tbody></table>` : ''));
  }
  return parts.join('');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
const harness = await startHarness();
try {
  const page = await harness.context.newPage();
  await page.goto(harness.base + '/?demo');
  // A tab in the background gets no frames and slowed timers.
  await page.bringToFront();
  await page.getByRole('navigation', { name: 'Разделы' }).waitFor();
  // The demo has no real mailbox to write a new letter from, so the writer opens on a reply.
  await page.locator('.reader').getByRole('heading', { name: 'Смета на ремонт квартиры, ред. 2' }).waitFor();
  await page.locator(".reader button[title='Ответить (R)']").first().click();
  await page.locator("[aria-label='Ответ'] button", { hasText: 'Режим письма' }).click();
  const editor = page.locator('.writer .letter-editor');
  await editor.waitFor();
  // The side panel's summary and facts stream in first, so they do not share the measured keys.
  await page.locator('.writer aside.side .section').first().waitFor({ timeout: 30_000 });
  await page.waitForTimeout(3000);
  const html = longLetter();
  // The editor instance hangs on its element (the library puts it there).
  await page.evaluate((text) => document.querySelector('.writer .letter-editor').editor.commands.setContent(text), html);
  await editor.click();
  await page.keyboard.press('Control+End');

  // Two figures per key: the page's own work from the key to a laid-out document (handlers,
  // the editor's update, style and layout forced at once), and Chromium's event timing,
  // which reports a key only when it took 16 ms or more from input to the painted frame.
  await page.evaluate(() => {
    window.__work = [];
    window.__slow = [];
    document.addEventListener('keydown', (k) => {
      const pressed = k.timeStamp;
      setTimeout(() => { document.body.offsetHeight; window.__work.push(performance.now() - pressed); }, 0);
    }, true);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.name === 'keydown' || entry.name === 'keypress') window.__slow.push(entry.duration);
    }).observe({ type: 'event', durationThreshold: 16, buffered: false });
  });
  // Latin keys: the driver sends other letters as inserted text, without key events.
  for (let i = 0; i < keystrokes; i++) await page.keyboard.type(i % 10 === 9 ? ' ' : 'a', { delay: 30 });
  await page.waitForFunction((n) => window.__work.length >= n, keystrokes, { polling: 50, timeout: 5000 }).catch(async () => console.log('state', harness.context.pages().length, await page.evaluate(() => [document.visibilityState, window.__work.length, document.hasFocus()])));
  await page.waitForTimeout(500);
  const work = (await page.evaluate(() => window.__work)).slice(10);
  const slow = await page.evaluate(() => window.__slow);
  console.log(`letter ${(html.length / 1024).toFixed(0)} KB in the writer, ${keystrokes} keys`);
  console.log(`key to laid-out document: median ${median(work).toFixed(1)} ms, 95th ${p95(work).toFixed(1)} ms`);
  console.log(`keys at 16 ms or more from input to painted frame (event timing): ${slow.length}` + (slow.length ? `, longest ${Math.max(...slow)} ms` : '') + ' (target: none over 16 ms)');

  // A streamed draft: the editor starts empty; each change of its content to the next frame.
  await page.evaluate(() => {
    const e = document.querySelector('.writer .letter-editor');
    e.editor.commands.clearContent(true);
    window.__pieces = [];
    // The observer runs right after the editor changed its document; layout is forced there.
    new MutationObserver(() => {
      const changed = performance.now();
      e.getBoundingClientRect(); document.body.offsetHeight;
      window.__pieces.push(performance.now() - changed);
    }).observe(e, { subtree: true, childList: true, characterData: true });
  });
  await page.locator('.writer textarea[aria-label="Что написать"]').fill('ответь коротко');
  await page.getByRole('button', { name: 'Черновик', exact: true }).click();
  // The instruction row also holds the dictation button where speech is available.
  const draftButton = (text) => [...document.querySelectorAll('.writer .instruction button')].some((b) => b.textContent === text);
  await page.waitForFunction(draftButton, 'Пишу…', { polling: 50 });
  await page.waitForFunction(draftButton, 'Черновик', { polling: 100, timeout: 60_000 });
  const pieces = await page.evaluate(() => window.__pieces);
  console.log(`streamed draft: ${pieces.length} editor changes, change to laid-out document median ${median(pieces).toFixed(1)} ms, 95th ${p95(pieces).toFixed(1)} ms`);
} finally {
  await harness.close();
}
