// Browser tests of the built page in demo mode: few and end to end. Each waits on page
// conditions, never on the clock. Screenshots go to test-artefacts/.

import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { artefactDir, frontendDir, startHarness } from './harness.mjs';
import { startLetterServers } from './letterServers.mjs';
import { openDesktopPage } from './desktopPage.mjs';
import { createServer as createHttpServer } from 'node:http';

const tests = [];
const test = (name, body) => tests.push({ name, body });
function expect(ok, message) {
  if (!ok) throw new Error(message);
}

test('the root view renders in the dark theme with the icon rail at 1,300 px', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  const rail = page.getByRole('navigation', { name: 'Разделы' });
  await rail.waitFor();
  const root = await page.evaluate(() => ({ ...document.documentElement.dataset }));
  expect(root.theme === 'dark' && root.shell === 'demo' && root.palette === 'vorna', 'root attributes: ' + JSON.stringify(root));
  const canvas = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(canvas === 'rgb(7, 7, 11)', 'canvas colour ' + canvas);
  const width = await rail.evaluate((el) => el.getBoundingClientRect().width);
  expect(width === 64, 'rail width at 1300 px: ' + width);
  // The wide layout may open the newest letter at once, so its subject can stand twice.
  await page.getByText('Смета на ремонт квартиры, ред. 2').first().waitFor();
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.screenshot({ path: join(artefactDir, 'root-demo-1300.png') });
});

test('Ctrl+\\ expands the icon rail, and a wide window shows it expanded', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  const rail = page.getByRole('navigation', { name: 'Разделы' });
  await rail.waitFor();
  await page.keyboard.press('Control+Backslash');
  await page.waitForFunction(() => document.querySelector('nav.rail')?.getBoundingClientRect().width === 248);
  await page.setViewportSize({ width: 1500, height: 820 });
  await page.waitForFunction(() => document.querySelector('nav.rail:not(.collapsed)') !== null);
  await page.setViewportSize({ width: 600, height: 820 });
  await page.getByRole('button', { name: 'Почта' }).waitFor();
});

test('sections are reached from the keyboard', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Написать', exact: true }).focus();
  await page.keyboard.press('ArrowDown'); // Сегодня
  await page.keyboard.press('ArrowDown'); // Календарь
  await page.keyboard.press('Enter');
  await page.getByRole('region', { name: 'Календарь' }).waitFor();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: 'Предложения' }).waitFor();
  await page.locator('body').click({ position: { x: 900, y: 400 } });
  await page.keyboard.press('?');
  await page.getByRole('dialog', { name: 'Горячие клавиши' }).waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('dialog', { name: 'Горячие клавиши' }).waitFor({ state: 'detached' });
});

test('back-end events injected in the page drive the root view', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.getByRole('navigation', { name: 'Разделы' }).waitFor();
  await page.evaluate(() => window.__vrkEmit('menu', 'go-scheduled'));
  await page.getByText('Итоги квартала', { exact: true }).waitFor();
  await page.evaluate(() => window.__vrkEmit('reminder', { title: 'Встреча', body: 'через 15 минут' }));
  await page.getByRole('status').filter({ hasText: 'Встреча: через 15 минут' }).waitFor();
  await page.evaluate(() => window.__vrkEmit('move-failed', 'папка недоступна'));
  await page.getByText('Не удалось переместить на сервере — письмо возвращено: папка недоступна').waitFor();
});

test('without the demo flag the page shows its first-run state', async ({ page, base }) => {
  await page.goto(base + '/');
  await page.getByRole('navigation', { name: 'Разделы' }).waitFor();
  await page.getByText('Подключите ящик — письма загрузятся на это устройство и останутся здесь.').waitFor();
  const shell = await page.evaluate(() => document.documentElement.dataset.shell);
  expect(shell === 'demo', 'loopback without the bridge is the demo: ' + shell);
});

test('cancelling a scheduled letter asks in the shared dialog and keeps it as a draft', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.evaluate(() => window.__vrkEmit('menu', 'go-scheduled'));
  await page.getByText('Итоги квартала', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Отменить', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: /Отменить отправку «Итоги квартала»/ });
  await dialog.waitFor();
  await dialog.getByRole('button', { name: 'Отменить отправку' }).click();
  await page.getByText('Запланированных писем нет').waitFor();
  await page.evaluate(() => window.__vrkEmit('menu', 'go-drafts'));
  await page.getByText('Итоги квартала', { exact: true }).waitFor();
});

test('a folder is added to a shared mailbox from its context menu and the shared prompt', async ({ page, base }) => {
  await page.setViewportSize({ width: 1500, height: 820 });
  await page.goto(base + '/?demo');
  const box = page.getByRole('button', { name: 'Поддержка', exact: true });
  await box.click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Новая папка…' }).click();
  const prompt = page.getByRole('dialog', { name: 'Новая папка в общем ящике Поддержка:' });
  await prompt.locator('input').fill('Договоры');
  await prompt.getByRole('button', { name: 'Создать' }).click();
  await page.getByRole('button', { name: 'Договоры' }).waitFor();
  // Folders of a known role come without a name of their own and are named by the role.
  for (const name of ['Входящие', 'Счета', 'Корзина']) await page.locator('nav .item.subsub', { hasText: name }).waitFor();
});

test('a letter in a shared mailbox\'s folder names the box and the folder in its bar', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('vrk-nav', { detail: { view: 'shared:support@vorna-demo.ru:trash' } })));
  await page.locator('.mail-list .row', { hasText: 'Приглашение на вебинар о поддержке клиентов' }).click();
  await page.getByText('Общий ящик support@vorna-demo.ru · Корзина — ответ уйдёт от его имени. Прочтение и удаление видят все, у кого есть доступ.').waitFor();
});

test('a letter link that is not on this device, the requisites alert and a drill-down by day', async ({ page, base }) => {
  await page.goto(base + '/?demo&open=mail&mid=nowhere@example.com');
  await page.locator('.toast', { hasText: 'Этого письма нет в почте на этом устройстве' }).waitFor();
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.getByText('Основание: прежние реквизиты в 3 письмах этого отправителя').waitFor();
  await page.getByText('Было: 40702 810 9 0000 0012345 · БИК 044525225 · ИНН 7701234567').waitFor();
  // The day of the newest demo letter (25 minutes old): just after midnight that is yesterday.
  const [midnight, dayLabel] = await page.evaluate(() => {
    const d = new Date(Date.now() - 25 * 60 * 1000);
    const label = d.getDate() === new Date().getDate() ? 'Сегодня' : 'Вчера';
    d.setHours(0, 0, 0, 0);
    return [d.getTime() / 1000, label];
  });
  await page.evaluate((day) => window.dispatchEvent(new CustomEvent('vrk-nav', { detail: { view: 'inbox', day } })), midnight);
  const title = page.locator('.mail-list h1');
  await title.filter({ hasText: /^Письма за / }).waitFor();
  await page.locator('.mail-list .chip', { hasText: 'Из «Сегодня»: Письма за' }).waitFor();
  await page.waitForFunction((label) => [...document.querySelectorAll('.mail-list h2.group')].map((h) => h.textContent).join() === label, dayLabel);
  await page.screenshot({ path: join(artefactDir, 'drill-by-day.png') });
  await page.getByRole('button', { name: 'Сбросить' }).click();
  await title.filter({ hasNotText: /^Письма за / }).waitFor();
});

test('a long list draws its first screenful before the rest, and loading more keeps every drawn row', async ({ page, base }) => {
  // The row counts the page had whenever rows changed, read before any frame could add more.
  await page.addInitScript(() => {
    window.__rowCounts = [];
    new MutationObserver(() => {
      const n = document.querySelectorAll('.mail-list .row').length;
      if (n && n !== window.__rowCounts.at(-1)) window.__rowCounts.push(n);
    }).observe(document, { childList: true, subtree: true });
  });
  const now = Math.floor(Date.now() / 1000);
  const row = (i) => ({ id: 1 + i, accountId: 'a1', fromName: 'Отправитель ' + (i % 9), fromAddr: 's' + (i % 9) + '@x.ru',
    subject: 'Письмо ' + i, snippet: 'Текст ' + i, date: now - 600 * i, seen: true, hasAttachments: false,
    threadKey: 't' + i, threadCount: 1, threadUnread: 0 });
  await openDesktopPage(page, base, {
    accounts: () => [{ id: 'a1', provider: 'custom', email: 'me@x.ru', label: 'Работа', unread: 0, stored: 300, remoteTotal: 300, lastSyncAt: now, lastError: null, senderName: '' }],
    query_messages: ({ query }) => ({ items: Array.from({ length: Math.min(query.limit, 300 - query.offset) }, (_, k) => row(query.offset + k)), total: 300 }),
    // The wide window opens the newest letter by itself.
    thread: ({ key }) => [{ ...row(Number(key.slice(1))), to: 'me@x.ru', cc: '', bodyHtml: null, bodyText: 'Текст', fullLoaded: true, attachments: [], alerts: [] }],
  });
  await page.waitForFunction(() => document.querySelectorAll('.mail-list .row').length === 200);
  const first = await page.evaluate(() => window.__rowCounts[0]);
  expect(first > 0 && first < 50, 'rows drawn at once: ' + first);
  await page.locator('.mail-list .rows').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await page.waitForFunction(() => document.querySelectorAll('.mail-list .row').length === 300);
  const counts = await page.evaluate(() => window.__rowCounts);
  const after = counts.slice(counts.indexOf(200));
  expect(after.every((n) => n >= 200), 'drawn rows after the first 200: ' + after.join(' '));
});

test('a list reload asks the important letters and the counts beside it, a missing command once; a refused mail check says why', async ({ page, base }) => {
  const now = Math.floor(Date.now() / 1000);
  const calls = await openDesktopPage(page, base, {
    accounts: () => [{ id: 'a1', provider: 'custom', email: 'me@x.ru', label: 'Работа', unread: 0, stored: 0, remoteTotal: 0, lastSyncAt: now, lastError: null, senderName: '' }],
    query_messages: () => ({ items: [], total: 0 }),
    important_ids: () => [],
    proposals: () => { throw new Error('Command proposals not found'); },
    sync_account: () => { throw new Error('Ящик «Работа» не найден'); },
  });
  await page.getByText('Выберите письмо').waitFor();
  const asked = (command) => calls.filter((c) => c.command === command).length;
  // The answers are counted here, outside the page: wait for them frame by frame.
  const until = async (done) => {
    for (let i = 0; i < 600 && !done(); i++) await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    return done();
  };
  const beside = ['query_messages', 'important_ids', 'accounts', 'folder_stats', 'drafts', 'tasks'];
  expect(await until(() => asked('proposals') > 0), 'proposals never asked');
  const before = beside.map(asked), proposals = asked('proposals');
  await page.evaluate(() => window.__vrkTestEmit('mail-updated', null));
  expect(await until(() => beside.every((c, i) => asked(c) > before[i])), 'asked beside the reload: ' + calls.map((c) => c.command).join(' '));
  expect(asked('proposals') === proposals, 'the missing proposals asked again: ' + calls.map((c) => c.command).join(' '));
  await page.evaluate(() => window.__vrkTestEmit('menu', 'sync'));
  await page.getByRole('status').filter({ hasText: 'Проверяю почту…' }).waitFor();
  await page.locator('.toast.error', { hasText: 'Ящик «Работа» не найден' }).waitFor();
});

test('search by meaning is switched on after the download question and lists what it found, newest first', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  const meaning = page.getByRole('button', { name: 'По смыслу' });
  await meaning.click();
  const dialog = page.getByRole('dialog', { name: /^Поиск по смыслу работает на вашем устройстве/ });
  await dialog.getByRole('button', { name: 'Скачать' }).click();
  await page.locator('input#search[placeholder="Опишите, что ищете — найду по смыслу"]').waitFor();
  expect(await meaning.getAttribute('aria-pressed') === 'true', 'the switch is on');
  await page.locator('input#search').fill('ремонтом квартиры до пятницы');
  await page.locator('.mail-list h1', { hasText: 'Поиск по смыслу' }).waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('.mail-list [data-id]')].map((r) => r.getAttribute('data-id')).join() === '1,2,4,6');
  await meaning.click();
  await page.locator('.mail-list h1', { hasText: /^Поиск$/ }).waitFor();
});

// The demo letter that brings an invitation, opened; answers its meeting card.
async function openInvitation(page, base) {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.locator('.mail-list .row', { hasText: 'Договор дарения доли в квартире' }).click();
  return page.getByRole('group', { name: 'Приглашение' });
}

test('a letter with an invitation shows the meeting card', async ({ page, base }) => {
  const card = await openInvitation(page, base);
  await card.getByText('Подписание договора дарения у нотариуса').waitFor();
  await card.getByText('Нотариальная контора, ул. Садовая, 5').waitFor();
  await card.getByText(/^[А-Я][а-я]+, \d+ [а-я]+ · 11:00–12:00$/).waitFor();
  await card.getByText('Организатор: Дмитрий Орлов · участников: 1').waitFor();
});

test('answering the invitation marks the answer at once and says how the letter went', async ({ page, base }) => {
  const card = await openInvitation(page, base);
  await card.getByText('Ответ уйдёт организатору письмом').waitFor();
  await card.getByRole('button', { name: 'Пойду', exact: true }).click();
  await page.getByRole('group', { name: 'Приглашение · Вы пойдёте' }).waitFor();
  await card.getByText('Отмечено. Отправляю ответ организатору…').waitFor();
  await card.getByText('Отмечено (в демо-ящике ответ не отправляется)').waitFor();
  expect(await card.getByRole('button', { name: 'Пойду', exact: true }).getAttribute('aria-pressed') === 'true', 'the answer is marked');
  await card.getByText('Можно изменить ответ — организатор получит новый').waitFor();
  await card.getByRole('button', { name: 'Не пойду' }).click();
  await page.getByRole('group', { name: 'Приглашение · Вы отказались' }).waitFor();
  // The organiser's server refuses the letter: the stored answer comes back.
  await page.evaluate(() => window.__vrkEmit('rsvp-sent', { uid: 'demo-invite', ok: false, error: 'SMTP 535' }));
  await page.getByRole('group', { name: 'Приглашение · Вы пойдёте' }).waitFor();
});

test('each attachment of a letter stands on one line inside its card: kind, name, size, open and save', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  const row = page.locator('.files .file', { hasText: 'Смета_ред2.xlsx' });
  await row.waitFor();
  const look = await row.evaluate((el) => {
    const card = el.closest('.card').getBoundingClientRect();
    const parts = [...el.children].map((c) => c.getBoundingClientRect());
    return { kind: el.dataset.kind, icon: el.querySelector('.kind svg') !== null, card: [card.left, card.right],
      parts: parts.map((p) => [p.left, p.right, (p.top + p.bottom) / 2]) };
  });
  expect(look.kind === 'table' && look.icon && look.parts.length === 5, 'the row: ' + JSON.stringify(look));
  const middle = look.parts[0][2];
  expect(look.parts.every(([l, r, m], i) => Math.abs(m - middle) < 3 && l >= look.card[0] && r <= look.card[1] && (i === 0 || l >= look.parts[i - 1][1])),
    'parts out of line or out of the card: ' + JSON.stringify(look));
  await row.getByRole('button', { name: 'Открыть Смета_ред2.xlsx' }).click();
  await page.locator('.card .note', { hasText: 'В демо-ящике вложения вымышленные — открыть файл нельзя' }).waitFor();
});

test('Shift+R reads the open letter without the list, and the splitter sets the list width', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.locator('.reader h2').waitFor();
  await page.keyboard.press('Shift+R');
  await page.getByRole('button', { name: 'Вернуться' }).waitFor();
  expect(!(await page.locator('.mail-list').isVisible()), 'the list stays beside the reader in reading mode');
  await page.keyboard.press('Escape');
  await page.locator('.mail-list').waitFor();
  await page.locator('.reader h2').waitFor();
  const width = () => page.locator('.list-col').evaluate((el) => Math.round(el.clientWidth));
  const handle = await page.getByRole('separator', { name: 'Ширина списка' }).boundingBox();
  await page.mouse.move(handle.x + 2, handle.y + 200);
  await page.mouse.down();
  await page.mouse.move(handle.x + 902, handle.y + 200, { steps: 4 });
  await page.mouse.up();
  expect((await width()) === 620, 'dragged far right: ' + (await width()));
  await page.getByRole('separator', { name: 'Ширина списка' }).dblclick();
  expect((await width()) === 400, 'double click: ' + (await width()));
});

test('the trash has a tab for what the application deleted, and a deletion notice offers undo', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Папки почты' }).click();
  await page.getByRole('button', { name: 'Корзина', exact: true }).click();
  await page.getByRole('tab', { name: 'Удалённое в Корданте · 0' }).click();
  await page.getByText('Пусто — удалённое в приложении появится здесь.').waitFor();
  await page.getByRole('tab', { name: 'Письма · 0' }).click();
  await page.locator('.mail-list').waitFor();
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('vrk-trashed', { detail: { kind: 'task', title: 'Позвонить' } })));
  await page.locator('.toast', { hasText: 'Задача «Позвонить» — в корзине' }).getByRole('button', { name: 'Отменить' }).waitFor();
});

test('a page whose storage is full or refused still works', async ({ page, base }) => {
  await page.addInitScript(() => {
    const refuse = () => { throw new DOMException('квота исчерпана', 'QuotaExceededError'); };
    Storage.prototype.setItem = refuse;
    Storage.prototype.getItem = refuse;
    Storage.prototype.removeItem = refuse;
  });
  await page.goto(base + '/?demo');
  await page.getByRole('navigation', { name: 'Разделы' }).waitFor();
  await page.keyboard.press('Control+Backslash');
  await page.waitForFunction(() => document.querySelector('nav.rail:not(.collapsed)') !== null);
  await page.getByRole('button', { name: 'Папки почты' }).click();
  await page.getByRole('button', { name: 'Черновики' }).click();
  await page.getByRole('heading', { name: 'Черновики' }).waitFor();
});

const lettersDir = join(frontendDir, 'tests', 'letters');
const hostile = JSON.parse(readFileSync(join(lettersDir, 'hostile.json'), 'utf8'));
const hostileLetter = (file, host) => readFileSync(join(lettersDir, file), 'utf8')
  .replaceAll('{{host}}', 'http://' + host).replaceAll('{{hostname}}', host);

/**
 * Lets the shown letter ask for everything it names (style and layout run within two frames),
 * then closes the round with requests of our own that must arrive after the letter's; answers
 * what the letter asked for.
 */
async function lettersRequests(page, letters) {
  for (const round of ['sentinel-1', 'sentinel-2']) {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.evaluate((u) => fetch(u, { mode: 'no-cors' }).catch(() => {}), `http://${letters.senderHost}/${round}`);
    for (let i = 0; i < 200 && !letters.requests.includes(round); i++) await new Promise((r) => setImmediate(r));
    expect(letters.requests.includes(round), 'the closing request did not arrive');
  }
  const asked = letters.requests.filter((r) => !r.startsWith('sentinel-'));
  letters.requests.length = 0;
  return asked;
}

async function openLetterPage(page, letters) {
  await page.goto(letters.pageUrl);
  await page.waitForFunction(() => typeof window.showLetter === 'function');
}

test('the assistant under a letter streams its answer after its reasoning, and the writer\'s panel jumps into the letter', async ({ page, base }) => {
  await page.clock.install();
  await page.goto(base + '/?demo');
  const reader = page.locator('.reader');
  await reader.getByRole('heading', { name: 'Смета на ремонт квартиры, ред. 2' }).waitFor();
  const assistant = reader.getByRole('region', { name: 'Помощник по переписке' });
  await assistant.locator('textarea#ask').fill('Что изменилось?');
  await assistant.getByRole('button', { name: 'Спросить' }).click();
  await assistant.getByText('Думаю').waitFor();
  await page.clock.runFor(1_000);
  await assistant.getByText('Размышляю').waitFor();
  await assistant.getByRole('button', { name: 'показать ход мысли' }).click();
  await assistant.getByText('Смотрю, что изменилось в реквизитах').waitFor();
  // The answer grows word by word while the stream runs, and stays whole when it ends.
  await page.clock.runFor(800);
  const early = await assistant.locator('.answer').innerText();
  await page.clock.runFor(5_000);
  await assistant.getByText('Ответ модели').waitFor();
  const whole = await assistant.locator('.answer').innerText();
  expect(early.length > 0 && whole.startsWith(early.trim()) && whole.length > early.length, 'answer grew from ' + JSON.stringify(early) + ' to ' + JSON.stringify(whole));
  expect(whole.includes('вопрос: «Что изменилось?»'), 'answer ' + whole);

  // The writer's panel: sections by what they are about, a reference opens the letter at its figure.
  await reader.locator("button[title='Ответить (R)']").first().click();
  await page.locator("[aria-label='Ответ'] button", { hasText: 'Режим письма' }).click();
  const side = page.locator('.writer aside.side');
  await page.clock.runFor(10_000);
  await side.locator('.section h4', { hasText: 'Просят от вас' }).waitFor();
  await side.locator('.section.tone-deadline h4', { hasText: 'Сроки' }).waitFor();
  await side.locator('.section').first().locator('button[title^="Письмо 3"]').click();
  await page.clock.runFor(200);
  await side.locator('#letter-3 mark', { hasText: '1 240 000' }).first().waitFor();
  await page.screenshot({ path: join(artefactDir, 'writer-side-panel.png') });
  await side.getByRole('button', { name: 'Назад к разбору' }).click();
  await side.locator('details.letters:not([open])').waitFor({ state: 'attached' });
});

test('a long letter in the writer keeps the gaps of its lists and quotes and takes keys at its end', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  const reader = page.locator('.reader');
  await reader.getByRole('heading', { name: 'Смета на ремонт квартиры, ред. 2' }).waitFor();
  await reader.locator("button[title='Ответить (R)']").first().click();
  await page.locator("[aria-label='Ответ'] button", { hasText: 'Режим письма' }).click();
  const editor = page.locator('.writer .letter-editor');
  await editor.waitFor();
  const filler = Array.from({ length: 1200 }, (_, i) => `<p>Абзац ${i + 1}: оплата по договору до пятницы, акт сверки и реквизиты.</p>`).join('');
  await page.evaluate((html) => document.querySelector('.writer .letter-editor').editor.commands.setContent(html),
    '<p>Начало</p><ul><li><p>смета</p></li><li><p>график</p></li></ul><blockquote><p>цитата</p></blockquote><p>Дальше</p>' + filler);
  // Blocks skipped off screen must not change how margins collapse: a list or quote starts
  // and ends where its paragraphs do, with one paragraph margin to its neighbours.
  const gaps = await page.evaluate(() => {
    const box = (s) => document.querySelector('.writer .letter-editor ' + s).getBoundingClientRect();
    const [start, list, first, last, quote, inQuote, next] = ['> p', '> ul', 'li:first-child p', 'li:last-child p', '> blockquote', 'blockquote p', '> p:nth-of-type(2)'].map(box);
    return [list.top - first.top, list.bottom - last.bottom, quote.top - inQuote.top, quote.bottom - inQuote.bottom,
      list.top - start.bottom, quote.top - list.bottom, next.top - quote.bottom];
  });
  expect(JSON.stringify(gaps) === JSON.stringify([0, 0, 0, 0, 14, 14, 14]), 'block edges and gaps: ' + JSON.stringify(gaps));
  // The caret reaches the text's ends and moves line by line past the first screen.
  await editor.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('конец');
  await page.getByText('Абзац 1200: оплата по договору до пятницы, акт сверки и реквизиты.конец').waitFor();
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('Итак. ');
  const top = page.getByText('Итак. Начало');
  await top.waitFor();
  expect((await top.boundingBox()).height > 0, 'the letter\'s first line has no height after going back to it');
  for (const key of ['PageDown', 'PageDown', 'PageDown', 'Control+Home']) await page.keyboard.press(key);
  for (let i = 0; i < 45; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.type('→');
  await page.getByText('→Абзац 41: оплата').waitFor();
});

test('hostile letters reach no sender before "Показать", and only pictures after it', async ({ page, letters }) => {
  await openLetterPage(page, letters);
  for (const [i, h] of hostile.entries()) {
    await page.evaluate(([html, id]) => window.showLetter(html, id), [hostileLetter(h.file, letters.senderHost), i + 1]);
    await page.locator('[data-letter-body]').waitFor({ state: 'attached' });
    const before = await lettersRequests(page, letters);
    expect(before.length === 0, h.file + ' reached the sender before pictures were allowed: ' + before.join(', '));
    const banner = page.getByText('Внешние картинки скрыты — отправитель не узнает, что вы открыли письмо.');
    expect((await banner.count()) === (h.blocked ? 1 : 0), h.file + ': banner shown ' + (await banner.count()));
    if (h.blocked) {
      await page.getByRole('button', { name: 'Показать' }).click();
      await banner.waitFor({ state: 'detached' });
      const after = await lettersRequests(page, letters);
      const notPictures = after.filter((r) => !(h.afterAllow ?? []).includes(r));
      expect(notPictures.length === 0, h.file + ' asked for more than pictures: ' + notPictures.join(', '));
      if (h.file === 'remote-image.html') expect(after.includes('img-plain'), 'an allowed picture did not load: ' + after.join(', '));
    }
    const ran = await page.evaluate(() => window.__letterRan ?? null);
    expect(ran === null, h.file + ' ran script: ' + ran);
  }
});

test('brand marks are drawn once per page, with and without the word, and pictures shrink for a signature', async ({ page, letters }) => {
  await openLetterPage(page, letters);
  const marks = await page.evaluate(async () => {
    const size = (src) => new Promise((ok, fail) => { const i = new Image(); i.onload = () => ok([i.naturalWidth, i.naturalHeight]); i.onerror = fail; i.src = src; });
    const wide = await window.brandMark('gomola', true);
    const square = await window.brandMark('gomola', false);
    const unknown = await window.brandMark('нет такого', false);
    return { wide: [wide.slice(0, 22), ...(await size(wide))], square: await size(square), again: (await window.brandMark('gomola', true)) === wide,
      unknownIsDefault: unknown === (await window.brandMark('vorna', false)) };
  });
  expect(marks.wide[0] === 'data:image/png;base64,' && marks.wide[2] === 80 && marks.wide[1] > 160, 'wide mark ' + JSON.stringify(marks.wide));
  expect(JSON.stringify(marks.square) === '[80,80]', 'square mark ' + JSON.stringify(marks.square));
  expect(marks.again && marks.unknownIsDefault, 'marks ' + JSON.stringify(marks));

  // Each picture made in the page: a transparent one stays PNG, a photo-like one (or a PNG too long as PNG) becomes JPEG.
  const shrunk = await page.evaluate(async () => {
    const picture = (w, h, type, noisy) => {
      const c = document.createElement('canvas');
      c.width = w; c.height = h;
      const g = c.getContext('2d');
      if (noisy) {
        const data = g.createImageData(w, h);
        for (let i = 0; i < data.data.length; i++) data.data[i] = (i * 2654435761) >>> 24;
        g.putImageData(data, 0, 0);
      } else { g.fillStyle = 'rgba(124, 58, 237, 0.5)'; g.fillRect(0, 0, w / 2, h); }
      return new Promise((ok) => c.toBlob(ok, type, 0.9));
    };
    const read = async (blob, max) => { const r = await window.shrinkPicture(blob, max); return [r.src.slice(0, 15), r.w, r.h]; };
    return [await read(await picture(1200, 300, 'image/png', false)), await read(await picture(300, 100, 'image/jpeg', false)),
      await read(await picture(900, 900, 'image/png', true), 800)];
  });
  expect(JSON.stringify(shrunk) === JSON.stringify([['data:image/png;', 600, 150], ['data:image/jpeg', 300, 100], ['data:image/jpeg', 800, 800]]),
    'shrunk ' + JSON.stringify(shrunk));
});

test('a letter\'s fixed overlay stays inside the letter box', async ({ page, letters }) => {
  await openLetterPage(page, letters);
  await page.evaluate((html) => window.showLetter(html, 1), hostileLetter('fixed-overlay.html', letters.senderHost));
  const body = page.locator('[data-letter-body]');
  await body.waitFor({ state: 'attached' });
  const box = await body.evaluate((host) => {
    const overlay = host.shadowRoot.getElementById('overlay').getBoundingClientRect();
    const own = host.getBoundingClientRect();
    return { overlay: [overlay.left, overlay.top], own: [own.left, own.top, own.right], hostStyle: getComputedStyle(host).position,
      atChrome: document.elementFromPoint(20, 20)?.id, atSide: document.elementFromPoint(50, 300)?.id ?? document.elementFromPoint(50, 300)?.localName };
  });
  expect(box.overlay[0] >= box.own[0] && box.overlay[1] >= box.own[1], 'overlay left its box: ' + JSON.stringify(box));
  expect(box.hostStyle === 'relative', 'the letter restyled its host: ' + box.hostStyle);
  expect(box.atChrome === 'app-chrome' && box.atSide !== 'letter', 'the overlay covers the application: ' + JSON.stringify(box));
});

test('a letter\'s links open only through the shell, and only web, mail and phone addresses', async ({ page, letters }) => {
  await openLetterPage(page, letters);
  const start = page.url();
  await page.evaluate((html) => window.showLetter(html, 1), hostileLetter('navigation.html', letters.senderHost));
  await page.locator('[data-letter-body]').waitFor({ state: 'attached' });
  for (const id of ['clickme', 'top', 'script-link', 'file-link', 'mail-link', 'tel-link', 'svg-link']) {
    await page.locator('[data-letter-body]').locator('#' + id).click();
  }
  await page.waitForFunction(() => window.openedLinks.length >= 4);
  const opened = await page.evaluate(() => window.openedLinks);
  const host = 'http://' + letters.senderHost;
  expect(JSON.stringify(opened) === JSON.stringify([host + '/top', 'mailto:boss@example.com', 'tel:+74950000000', host + '/svg-a']),
    'opened: ' + JSON.stringify(opened));
  expect(page.url() === start, 'the page navigated to ' + page.url());
  expect((await page.evaluate(() => window.__letterRan ?? null)) === null, 'the letter ran script');
  expect((await lettersRequests(page, letters)).length === 0, 'a click reached the sender');
});

test('a postponed update is not offered by the automatic check, and the settings still offer it', async ({ page, base }) => {
  await page.clock.install();
  const offer = { version: '0.83.0', current: '0.82.3', notes: 'Быстрее поиск', date: null };
  const calls = await openDesktopPage(page, base, {
    'plugin:app|version': () => '0.82.3',
    app_update_check: () => offer,
  }, { 'vrk-update-later': '0.83.0' });
  await page.getByRole('navigation', { name: 'Разделы' }).waitFor();
  await page.clock.fastForward(21_000);
  for (let i = 0; i < 50 && !calls.some((c) => c.command === 'app_update_check'); i++) await page.clock.runFor(100);
  expect(calls.some((c) => c.command === 'app_update_check'), 'no automatic check: ' + JSON.stringify(calls.map((c) => c.command)));
  expect((await page.getByRole('region', { name: 'Обновление приложения' }).count()) === 0, 'the postponed version was offered');
  expect(!calls.some((c) => c.command === 'app_update_notice'), 'a postponed version was notified');
  await page.getByRole('button', { name: 'Настройки' }).first().click();
  await page.getByRole('button', { name: 'Доступна 0.83.0 — обновить' }).waitFor();
});

test('the crash dialog after an unclean start sends the report through report_send', async ({ page, base }) => {
  const received = [];
  const reportServer = createHttpServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      received.push(JSON.parse(body));
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ id: 'R-7' }));
    });
  });
  await new Promise((r) => reportServer.listen(0, '127.0.0.1', r));
  const reportUrl = 'http://127.0.0.1:' + reportServer.address().port + '/report';
  try {
    await page.clock.install();
    const calls = await openDesktopPage(page, base, {
      'plugin:app|version': () => '0.82.3',
      crash_pending: () => ({ kind: 'unclean', version: '0.82.3', at: 1797750000 }),
      // The stand-in back end posts the report to the organisation's server as the real one does.
      report_send: async (args) => {
        const answer = await fetch(reportUrl, { method: 'POST', body: JSON.stringify(args) }).then((r) => r.json());
        return { sent: true, id: answer.id, server: reportUrl, file: '', support: 'help@vorna.example', why: '' };
      },
    });
    await page.getByRole('navigation', { name: 'Разделы' }).waitFor();
    await page.clock.fastForward(2_600);
    const dialog = page.getByRole('dialog', { name: 'Прошлый сеанс завершился неожиданно' });
    await dialog.waitFor();
    await dialog.getByText(/Версия 0\.82\.3: приложение закрылось, не завершив работу \(запущено 20 декабря/).waitFor();
    await dialog.locator('textarea').fill('Открывал вложение');
    await dialog.getByRole('button', { name: 'Отправить отчёт' }).click();
    await page.getByRole('dialog', { name: 'Отчёт отправлен' })
      .getByText('Спасибо! Отчёт ушёл администратору вашей организации (номер R-7). Если понадобится уточнить, с вами свяжутся.').waitFor();
    expect(JSON.stringify(received) === JSON.stringify([{ comment: 'Открывал вложение', crash: true }]), 'the server got ' + JSON.stringify(received));
    await page.getByRole('button', { name: 'Готово' }).click();
    expect(!calls.some((c) => c.command === 'crash_dismiss'), 'a sent report dismissed the marker itself');
  } finally {
    await new Promise((r) => reportServer.close(r));
  }
});

test('the document assistant in the demo writes the planned edits and sends the contract\'s duties to the proposals', async ({ page, base }) => {
  await page.goto(base + '/?demo');
  await page.locator('.splash').waitFor({ state: 'detached' });
  await page.getByText('Договор дарения доли в квартире').first().click();
  await page.locator('button[title^="Помощник по документу"]').first().click();
  const dialog = page.getByRole('dialog', { name: 'Помощник по документу' });
  await dialog.getByRole('button', { name: 'Внеси правки из последнего письма переписки' }).click();
  await dialog.getByText('фрагмент не найден в документе — не ляжет').waitFor();
  await dialog.getByRole('button', { name: 'Внести 2 исправлениями' }).click();
  await dialog.getByText('Готово: 2 правки исправлениями').waitFor();
  await page.screenshot({ path: join(artefactDir, 'document-assistant-demo.png') });
  await dialog.getByRole('tab', { name: 'Обязательства' }).click();
  await dialog.getByRole('button', { name: 'Найти обязательства и сроки' }).click();
  await dialog.getByText('В «Предложения» добавлено: 2').waitFor();
  await dialog.getByRole('button', { name: 'Открыть «Предложения»' }).click();
  await dialog.waitFor({ state: 'detached' });
  // The five sample proposals and the two duties with a date.
  await page.getByText('7 ждут решения').waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('[data-proposal] input.title')].some((i) => i.value.startsWith('Оплатить госпошлину')));
});

mkdirSync(artefactDir, { recursive: true });
const harness = await startHarness();
const letters = await startLetterServers();
let passed = 0;
let failed = 0;
try {
  for (const t of tests) {
    const page = await harness.context.newPage();
    page.setDefaultTimeout(10_000);
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    try {
      await t.body({ page, base: harness.base, letters });
      if (errors.length) throw new Error('page errors: ' + errors.join('; '));
      passed++;
      console.log('ok   ' + t.name);
    } catch (e) {
      failed++;
      console.log('FAIL ' + t.name + '\n     ' + String(e?.message ?? e).split('\n').join('\n     '));
      await page.screenshot({ path: join(artefactDir, 'failed-' + tests.indexOf(t) + '.png') }).catch(() => {});
    } finally {
      await page.close();
    }
  }
} finally {
  await harness.close();
  await letters.close();
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
