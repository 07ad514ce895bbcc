// @vitest-environment jsdom
// The mail section mounted with a stand-in back end: what every reload of the list asks
// beside it, the grouping switch turned while a letter is open, the task or proposal a
// letter's card asks for, what choosing a section forgets, the letter menu, a shared
// mailbox's title, and moving letters with undo and with a refusal.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';
import { get } from 'svelte/store';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import { closeMenu, contextMenu } from '../../shell/contextMenu';

// jsdom lays nothing out: the list's width watch has nothing to tell.
globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;

import MailSection from '../../mail/MailSection.svelte';
import { ListCache, type Letter, type MailRequest, type Row } from '../../mail/mailFlow';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 10; i++) await tick(); flushSync(); };

// One conversation of two letters (11 older, 12 newer) and a letter of its own (20).
const letter = (id: number, threadKey: string, date: number): Letter => ({
  id, accountId: 'a1', threadKey, subject: 'Смета ' + id, fromName: 'Белов', fromAddr: 'belov@firm.ru', to: 'me@firm.ru', cc: '', date,
  seen: true, snippet: 'текст ' + id, bodyHtml: null, bodyText: 'текст ' + id, fullLoaded: true, attachments: [], alerts: [],
});
const letters = [letter(11, 'smeta', 1_700_000_000), letter(12, 'smeta', 1_700_000_600), letter(20, 'other', 1_699_000_000)];
const row = (m: Letter, count: number): Row => ({
  id: m.id, accountId: m.accountId, fromName: m.fromName, fromAddr: m.fromAddr, date: m.date, subject: m.subject, snippet: m.snippet,
  seen: true, threadCount: count, threadUnread: 0, threadKey: m.threadKey, hasAttachments: false, tags: [],
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let reloads = 0;
let toasts: string[] = [];
let errors: string[] = [];
let undo: (() => void) | null = null;
const listVersion = $state({ v: 0 });
const mailboxes = [{ id: 'a1', label: 'Работа', email: 'me@firm.ru', provider: 'imap' }];
// What the root hands the section: the section chosen, how many choices so far, a request.
const root = $state({ accounts: mailboxes, section: 'inbox', entered: 0, request: null as MailRequest | null });

async function showSection(cache: ListCache | null = null, more: Record<string, unknown> = {}) {
  listVersion.v = 0;
  Object.assign(root, { accounts: mailboxes, section: 'inbox', entered: 0, request: null });
  shown = mount(MailSection, {
    target,
    props: {
      scope: [], cache, ...more,
      get section() { return root.section; },
      get entered() { return root.entered; },
      get request() { return root.request; },
      ondone: () => { root.request = null; },
      get accounts() { return root.accounts; },
      get listVersion() { return listVersion.v; },
      onadd: () => {}, ontoast: (t: string, u?: (() => void) | null) => { toasts.push(t); undo = u ?? null; }, onerror: (t: string) => { errors.push(t); },
      oncounts: () => {}, oncompose: () => {},
      // The root answers a reload with the mailboxes asked again: a fresh list of the same ones.
      onreload: () => { reloads++; root.accounts = mailboxes.map((a) => ({ ...a })); },
    },
  });
  await settle();
}
const cards = () => target.querySelectorAll('.reader-col .card').length;
const selectedRow = () => Number((target.querySelector('.row.selected') as HTMLElement | null)?.dataset.id ?? 0);
const chip = (name: string) => [...target.querySelectorAll('button[role="radio"]')].find((b) => b.textContent === name) as HTMLButtonElement;

beforeEach(() => {
  reloads = 0;
  toasts = [];
  errors = [];
  undo = null;
  localStorage.clear();
  target = newTarget();
  clearBed({
    query: (q: { threads: boolean }) => {
      const items = q.threads ? [row(letters[1], 2), row(letters[2], 1)] : [row(letters[1], 1), row(letters[0], 1), row(letters[2], 1)];
      return { items, total: items.length };
    },
    thread: (_a: string, key: string) => letters.filter((m) => m.threadKey === key),
    message: (id: number) => letters.find((m) => m.id === id),
    importantIds: () => [12],
  });
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('reloading the list', () => {
  it('asks the important letters and the root beside every reload, and fresh mailbox counts ask no list', async () => {
    await showSection();
    expect([callsOf('query').length, callsOf('importantIds').length, reloads]).toEqual([1, 1, 1]);
    listVersion.v++;
    await settle();
    expect([callsOf('query').length, callsOf('importantIds').length, reloads]).toEqual([2, 2, 2]);
    expect(target.querySelector('.row[data-id="12"]')).not.toBeNull();
  });
});

describe('the grouping switch with a letter open', () => {
  it('shows the open conversation as its selected letter alone', async () => {
    await showSection();
    expect([cards(), selectedRow()]).toEqual([2, 12]);
    chip('Письма').click();
    await settle();
    expect([cards(), selectedRow()]).toEqual([1, 12]);
    expect(target.querySelector('.reader-col')!.textContent).toContain('текст 12');
    expect(callsOf('message').length).toBe(0);
  });

  it('grouping an older letter opens its conversation at the newest letter', async () => {
    localStorage.setItem('vrk.threads', '0');
    await showSection();
    (target.querySelector('.row[data-id="11"]') as HTMLElement).click();
    await settle();
    expect([cards(), selectedRow()]).toEqual([1, 11]);
    const asked = callsOf('thread').length;
    chip('Цепочки').click();
    await settle();
    expect(callsOf('thread').slice(asked).map((c) => c.args)).toEqual([['a1', 'smeta', true]]);
    expect([cards(), selectedRow()]).toEqual([2, 12]);
  });
});

describe('a task or a proposal asked for by a letter card', () => {
  const ask = async (event: string) => {
    window.dispatchEvent(new CustomEvent(event, { detail: { m: { id: 12, subject: 'Смета 12' } } }));
    await settle();
    return get(dialogRequest);
  };

  it('asks what it is about, keeps it with the letter and has the proposals counted again', async () => {
    await showSection();
    bed.handlers.proposeFromMessage = () => 'added';
    bed.handlers.saveTask = () => 5;
    const before = reloads;
    expect(await ask('vrk-letter-proposal')).toMatchObject({ message: 'Предложение из письма — о чём?', input: 'Смета 12' });
    answerDialog('Созвон по смете');
    await settle();
    expect(callsOf('proposeFromMessage').map((c) => c.args)).toEqual([[{ messageId: 12, kind: 'meeting', title: 'Созвон по смете', quote: '' }]]);
    expect(toasts).toEqual(['Добавлено в «Предложения» — примите там']);
    expect(reloads).toBe(before + 1);

    expect(await ask('vrk-letter-task')).toMatchObject({ message: 'Задача из письма — что сделать?', input: 'Смета 12' });
    answerDialog('Проверить смету');
    await settle();
    expect(callsOf('saveTask')[0].args[0]).toMatchObject({ kind: 'todo', title: 'Проверить смету', messageId: 12, quote: '' });
    expect(toasts.at(-1)).toBe('Задача создана — в «Задачах», со ссылкой на письмо');
  });

  it('is no longer heard once the section is gone', async () => {
    await showSection();
    unmount(shown!);
    shown = null;
    expect(await ask('vrk-letter-task')).toBeNull();
  });
});

describe('choosing a section', () => {
  const choose = async (section: string) => { root.section = section; root.entered++; await settle(); };
  const lastQuery = () => callsOf('query').at(-1)!.args[0] as { folder: string; dateFrom: number | null };
  const opened = () => [...callsOf('thread'), ...callsOf('message')].map((c) => c.args.at(-1));

  it('forgets the drill-down of the last visit, also when the same section is chosen again', async () => {
    await showSection();
    root.request = { drill: { view: 'inbox', day: 1_700_000_000 } };
    await settle();
    expect(lastQuery()).toMatchObject({ folder: 'inbox', dateFrom: 1_700_000_000 });
    expect(target.textContent).toContain('Письма за');
    await choose('sent');
    expect(lastQuery()).toMatchObject({ folder: 'sent', dateFrom: null });

    // The root switches to the inbox and then hands over the drill-down: it must outlast the switch.
    root.section = 'inbox';
    root.entered++;
    root.request = { drill: { view: 'inbox', day: 1_700_000_000 } };
    await settle();
    expect(lastQuery()).toMatchObject({ folder: 'inbox', dateFrom: 1_700_000_000 });
    await choose('inbox');
    expect(lastQuery()).toMatchObject({ folder: 'inbox', dateFrom: null });
    expect(target.textContent).not.toContain('Письма за');
  });

  it('opens the first letter by itself once per list, without marking it read, and again once the section is chosen anew', async () => {
    await showSection();
    expect([cards(), selectedRow()]).toEqual([2, 12]);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    listVersion.v++;
    await settle();
    expect(cards()).toBe(0);
    await choose('inbox');
    listVersion.v++;
    await settle();
    expect([cards(), selectedRow()]).toEqual([2, 12]);
    expect(opened().every((peek) => peek === true)).toBe(true);
    expect(callsOf('setSeen')).toEqual([]);
  });

  it("paints a list seen before from the root's cache when the section is shown anew", async () => {
    const cache = new ListCache();
    await showSection(cache);
    unmount(shown!);
    bed.handlers.query = () => new Promise(() => {});
    await showSection(cache);
    expect(target.querySelector('.row[data-id="12"]')).not.toBeNull();
  });
});

describe('the letter menu', () => {
  const menuOf = async (m: Letter | Row, sel = '', list = false) => {
    closeMenu();
    window.dispatchEvent(new CustomEvent('vrk-letter-menu', { detail: { e: { clientX: 0, clientY: 0 }, m, sel, list } }));
    await settle();
    return get(contextMenu)?.items ?? [];
  };
  const labels = (items: { label: string }[]) => items.map((i) => i.label);

  it.each([
    ['a read letter in the reader', { ...letters[1], seen: true }, 'Отметить непрочитанным', false],
    ['an unread letter in the reader', { ...letters[1], seen: false }, 'Отметить прочитанным', true],
    ['an unread conversation in the list', { ...row(letters[1], 2), threadUnread: 1 }, 'Отметить прочитанным', true],
  ])('offers to turn the read mark of %s', async (_what, m, label, seen) => {
    await showSection();
    bed.handlers.setSeen = () => null;
    const item = (await menuOf(m as Letter)).find((i) => i.label === label);
    expect(item).toBeDefined();
    const asked = callsOf('query').length;
    item!.action();
    await settle();
    expect(callsOf('setSeen').map((c) => c.args)).toEqual([[12, seen]]);
    expect(callsOf('query').length).toBe(asked + 1);
  });

  it('asks the assistant about marked text only where there is an assistant', async () => {
    await showSection();
    expect(labels(await menuOf(letters[1], 'сумма сметы'))).not.toContain('Спросить о выделенном');
    unmount(shown!);
    await showSection(null, { assistant: true });
    const asked: string[] = [];
    const hear = (e: Event) => asked.push((e as CustomEvent).detail);
    window.addEventListener('vrk-ask', hear);
    (await menuOf(letters[1], 'сумма сметы')).find((i) => i.label === 'Спросить о выделенном')!.action();
    window.removeEventListener('vrk-ask', hear);
    expect(asked).toEqual(['«сумма сметы» — ']);
  });

  it('opens the sender\'s dossier from the menu and the reader, closing the letter, only where there is a dossier', async () => {
    await showSection();
    expect(labels(await menuOf(letters[1]))).not.toContain('Карточка отправителя');
    expect(target.querySelector('.reader button[title="Досье отправителя"]')).toBeNull();
    unmount(shown!);
    const asked: string[] = [];
    await showSection(null, { ondossier: (a: string) => asked.push(a) });
    expect(cards()).toBeGreaterThan(0);
    target.querySelector<HTMLButtonElement>('.reader button[title="Досье отправителя"]')!.click();
    (await menuOf(letters[1])).find((i) => i.label === 'Карточка отправителя')!.action();
    await settle();
    expect(asked).toEqual(['belov@firm.ru', 'belov@firm.ru']);
    expect(cards()).toBe(0);
  });
});

describe('the title of a shared mailbox', () => {
  const support = { accountId: 'a1', address: 'help@firm.ru', name: 'Поддержка', icon: null, color: null, unread: 0,
    folders: [{ kind: 'inbox', name: 'INBOX', unread: 0 }, { kind: 'f:Счета/2026', name: 'Счета 2026', unread: 0 }] };
  it.each([
    ['shared:help@firm.ru', [support], 'Поддержка'],
    ['shared:help@firm.ru:trash', [support], 'Поддержка · Корзина'],
    ['shared:help@firm.ru:f:Счета/2026', [support], 'Поддержка · Счета 2026'],
    ['shared:help@firm.ru:f:Счета/2026', [], 'help · 2026'],
    ['shared:help@firm.ru', [{ ...support, name: null }], 'help'],
  ])('%s is called as its box and folder are named', async (section, boxes, title) => {
    await showSection(null, { sharedBoxes: boxes });
    root.section = section;
    root.entered++;
    await settle();
    expect(target.querySelector('h1')!.textContent).toBe(title);
  });
});

describe('moving letters', () => {
  const rowIds = () => [...target.querySelectorAll('.row')].map((r) => Number((r as HTMLElement).dataset.id));

  it('moving the last letter opens the new last one, and undoing brings it back with the list asked again', async () => {
    await showSection();
    bed.handlers.moveMessages = () => null;
    bed.handlers.undoMove = () => null;
    (target.querySelector('.row[data-id="20"]') as HTMLElement).click();
    await settle();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete' }));
    await settle();
    expect(callsOf('moveMessages').map((c) => c.args)).toEqual([[[20], 'trash']]);
    expect([rowIds(), selectedRow(), toasts.at(-1)]).toEqual([[12], 12, 'Удалено — письмо в корзине']);
    const asked = callsOf('query').length;
    undo!();
    await settle();
    expect(callsOf('undoMove').map((c) => c.args)).toEqual([[[20]]]);
    expect(toasts.at(-1)).toBe('Возвращено');
    expect(callsOf('query').length).toBe(asked + 1);
    expect(rowIds()).toEqual([12, 20]);
  });

  it('a bulk move the back end refuses puts the rows back and says why', async () => {
    await showSection();
    bed.handlers.moveMessages = () => { throw new Error('Нет связи с сервером'); };
    let done = 0;
    const rows = [row(letters[1], 2), row(letters[2], 1)];
    window.dispatchEvent(new CustomEvent('vrk-letter-menu', { detail: { e: { clientX: 0, clientY: 0 }, m: rows[0], rows, list: true, done: () => done++ } }));
    await settle();
    get(contextMenu)!.items.find((i) => i.label === 'Удалить — 2')!.action();
    await settle();
    expect(callsOf('moveMessages').map((c) => c.args)).toEqual([[[11, 12, 20], 'trash']]);
    expect([rowIds(), errors, done]).toEqual([[12, 20], ['Нет связи с сервером'], 1]);
  });
});
