// @vitest-environment jsdom
// A letter's card mounted with a stand-in back end: its attachments, each with the icon of
// its kind, opened by its name or its own button, saved to the downloads, one at a time;
// the analysis of its thread from the letter's task menu, with the report it opens; and the
// bars of shared, spam and trash folders, each standing on its own.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import LetterCard from '../../mail/LetterCard.svelte';
import { attachmentKind } from '../../mail/attachmentKind';
import { closeMenu, contextMenu } from '../../shell/contextMenu';
import { get } from 'svelte/store';
import type { Letter } from '../../mail/mailFlow';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 6; i++) await tick(); flushSync(); };
const opened = () => callsOf('openAttachment').map((c) => c.args);

const letter: Letter = {
  id: 7, accountId: 'a1', subject: 'Смета', fromName: 'Белов', fromAddr: 'belov@firm.ru', to: 'me@firm.ru', cc: '', date: 1_700_000_000,
  seen: true, snippet: '', bodyHtml: null, bodyText: 'Смета во вложении.', fullLoaded: true, alerts: [],
  attachments: [
    { name: 'Смета_ред2.xlsx', mime: 'application/octet-stream', size: 48_213 },
    { name: 'скан.jpg', mime: 'image/jpeg', size: 300 },
  ],
};

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
const button = (name: string) => target.querySelector(`.files button[aria-label="${name}"]`) as HTMLButtonElement
  ?? [...target.querySelectorAll('.files button')].find((b) => b.textContent === name) as HTMLButtonElement;
const note = () => target.querySelector('.note')?.textContent ?? '';

beforeEach(async () => {
  clearBed();
  target = newTarget();
  shown = mount(LetterCard, {
    target,
    props: { message: letter, expanded: true, ontoggle: () => {}, onmove: () => {}, onsender: () => {}, onreply: () => {}, onresolve: () => {} },
  });
  await settle();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('attachment kinds', () => {
  it.each([
    ['Смета.XLSX', 'application/octet-stream', 'table'],
    ['отчёт.csv', '', 'table'],
    ['договор.docx', '', 'document'],
    ['Выписка.pdf', 'application/pdf', 'document'],
    ['без_расширения', 'application/pdf', 'document'],
    ['фото', 'image/heic', 'image'],
    ['план.pptx', '', 'slides'],
    ['архив.7z', '', 'archive'],
    ['голос.ogg', '', 'audio'],
    ['запись', 'video/mp4', 'video'],
    ['данные.bin', 'application/octet-stream', 'file'],
  ])('%s (%s) is a %s', (name, mime, kind) => expect(attachmentKind(name, mime)).toBe(kind));
});

describe('attachments of a letter', () => {
  it('shows each file with its kind, name and size', () => {
    const rows = [...target.querySelectorAll('.files .file')] as HTMLElement[];
    expect(target.querySelector('.files h3')!.textContent).toBe('Вложения · 2');
    expect(rows.map((r) => [r.dataset.kind, r.querySelector('.kind svg') !== null, r.querySelector('small')!.textContent]))
      .toEqual([['table', true, '47 КБ'], ['image', true, '1 КБ']]);
  });

  it.each([
    ['the name', 'Смета_ред2.xlsx', [7, 0, false]],
    ['the open button', 'Открыть Смета_ред2.xlsx', [7, 0, false]],
    ['the save button', 'Сохранить скан.jpg в Загрузки', [7, 1, true]],
  ])('%s asks the back end for that file', async (_what, name, args) => {
    bed.handlers.openAttachment = (_id: number, _i: number, save: boolean) => (save ? '/home/me/Загрузки/скан.jpg' : null);
    button(name).click();
    await settle();
    expect(opened()).toEqual([args]);
    expect(note()).toBe(args[2] ? 'Сохранено: /home/me/Загрузки/скан.jpg' : '');
  });

  it('keeps every file button off while one file opens, and tells why it did not', async () => {
    let refuse!: (e: Error) => void;
    bed.handlers.openAttachment = () => new Promise((_r, no) => (refuse = no));
    button('Открыть скан.jpg').click();
    await settle();
    const buttons = [...target.querySelectorAll('.files button')] as HTMLButtonElement[];
    expect(buttons.length).toBe(6);
    expect(buttons.every((b) => b.disabled)).toBe(true);
    expect([...target.querySelectorAll('.files small')].map((s) => s.textContent)).toEqual(['47 КБ', 'Загружаю…']);
    refuse(new Error('Error: файл не найден на сервере'));
    await settle();
    expect(buttons.some((b) => b.disabled)).toBe(false);
    expect(note()).toBe('файл не найден на сервере');
  });
});

describe('analysis of the thread', () => {
  const report = {
    added: 2, letters: 3, lastFrom: 'Белов <belov@firm.ru>', signals: [], wasAnalyzed: true, model: 'gpt-fake', raw: '',
    items: [
      { kind: 'meeting', title: 'Встреча по смете', quote: 'встретимся 25 марта', dated: true, outcome: 'добавлено', notes: [] },
      { kind: 'promise_mine', title: 'Прислать акт', quote: '', dated: false, outcome: 'отброшено: дата уже прошла',
        notes: ['срок взят из письма'] },
    ],
    fallback: 'письмо от Белов: обращено к вам, но просьбы или вопроса нет',
  };
  const dialog = () => target.querySelector('[role="dialog"]') as HTMLElement | null;
  const analyse = async () => {
    (target.querySelector('button[title="Задача или предложение из письма"]') as HTMLButtonElement).click();
    const items = get(contextMenu)!.items;
    expect(items.map((i) => [i.label, !!i.sep])).toEqual([
      ['Сделать задачей', false], ['Сделать предложением', false], ['Найти встречи и задачи (модель)', true]]);
    closeMenu();
    items[2].action();
    await settle();
  };

  it('hands a task or a proposal about the letter to the main window', async () => {
    const heard: [string, unknown][] = [];
    const listen = (e: Event) => heard.push([e.type, (e as CustomEvent).detail]);
    window.addEventListener('vrk-letter-task', listen);
    window.addEventListener('vrk-letter-proposal', listen);
    try {
      for (const at of [0, 1]) {
        (target.querySelector('button[title="Задача или предложение из письма"]') as HTMLButtonElement).click();
        get(contextMenu)!.items[at].action();
        closeMenu();
      }
    } finally {
      window.removeEventListener('vrk-letter-task', listen);
      window.removeEventListener('vrk-letter-proposal', listen);
    }
    const m = { id: letter.id, subject: letter.subject };
    expect(heard).toEqual([['vrk-letter-task', { m }], ['vrk-letter-proposal', { m }]]);
    expect(callsOf('saveTask').length + callsOf('proposeFromMessage').length).toBe(0);
  });

  it('stores what the model found and shows why', async () => {
    bed.handlers.analyzeMessageReport = () => report;
    await analyse();
    expect(callsOf('analyzeMessageReport').map((c) => c.args)).toEqual([[7]]);
    expect(note()).toBe('Найдено: 2 — в «Предложениях»');
    const shown = dialog()!;
    expect(shown.getAttribute('aria-label')).toBe('Разбор переписки');
    expect(shown.querySelector('.summary')!.textContent).toBe(
      'Добавлено предложений: 2. Писем в цепочке: 3, последнее — от Белов <belov@firm.ru>. Эта переписка уже разбиралась раньше.');
    expect(shown.textContent).toContain('Признаков нет — без лампочки такое письмо в автопроверку не попало бы.');
    expect(shown.querySelector('h3:nth-of-type(2)')!.textContent).toBe('Что нашла модель gpt-fake');
    const rows = [...shown.querySelectorAll('.items li')] as HTMLElement[];
    expect(rows.map((r) => r.classList.contains('dropped'))).toEqual([false, true]);
    expect(rows[1].textContent).toContain('Вы обещали · без срока — Прислать акт');
    expect(rows[1].textContent).toContain('поправлено клиентом: срок взят из письма');
    expect(shown.querySelector('details pre')!.textContent).toBe('(пусто)');
    expect(shown.querySelector('.fallback')!.textContent).toBe(report.fallback);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await settle();
    expect(dialog()).toBeNull();
  });

  it('says when nothing was added and opens the proposals from the report', async () => {
    if (shown) unmount(shown);
    const onproposals = vi.fn();
    shown = mount(LetterCard, {
      target,
      props: { message: letter, expanded: true, ontoggle: () => {}, onmove: () => {}, onsender: () => {}, onreply: () => {},
        onresolve: () => {}, onproposals },
    });
    bed.handlers.analyzeMessageReport = () => ({ ...report, added: 0, wasAnalyzed: false, items: [], raw: '[]' });
    await analyse();
    expect(note()).toBe('Новых предложений нет — см. разбор');
    expect(dialog()!.querySelector('.summary')!.textContent).toBe('Новых предложений нет. Писем в цепочке: 3, последнее — от Белов <belov@firm.ru>.');
    expect(dialog()!.textContent).toContain('Модель ничего не предложила.');
    ([...dialog()!.querySelectorAll('button')].find((b) => b.textContent === 'Открыть «Предложения»') as HTMLButtonElement).click();
    await settle();
    expect(onproposals).toHaveBeenCalledOnce();
    expect(dialog()).toBeNull();
  });

  it('shows the failure in the note and opens no report', async () => {
    bed.handlers.analyzeMessageReport = () => { throw new Error('Error: у личного ящика нет модели'); };
    await analyse();
    expect(note()).toBe('у личного ящика нет модели');
    expect(dialog()).toBeNull();
  });
});

describe('bars under the header', () => {
  const shared = 'Общий ящик box@firm.ru';
  const spam = 'Почтовый сервис счёл письмо спамом.';
  const bin = 'Письмо в корзине';
  it.each([
    ['inbox', []],
    ['junk', [spam]],
    ['trash', [bin]],
    ['shared:box@firm.ru', [shared]],
    ['shared:box@firm.ru:junk', [shared + ' · Спам', spam]],
    ['shared:box@firm.ru:trash', [shared + ' · Корзина', bin]],
  ])('in %s: %j', async (folder, bars) => {
    unmount(shown!);
    shown = mount(LetterCard, {
      target,
      props: { message: letter, folder, expanded: true, ontoggle: () => {}, onmove: () => {}, onsender: () => {}, onreply: () => {}, onresolve: () => {} },
    });
    await settle();
    const texts = [...target.querySelectorAll('.bar')].map((b) => b.textContent!.replace(/\s+/g, ' ').trim());
    expect(texts.length).toBe(bars.length);
    bars.forEach((start, i) => expect(texts[i].startsWith(start)).toBe(true));
  });
});
