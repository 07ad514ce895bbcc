// @vitest-environment jsdom
// The document assistant mounted with a stand-in back end: the edit plan with an item that
// cannot land (never ticked, never sent), applying, saving and replying with the file; two
// versions compared in date order and answered with remarks; duties with and without new
// proposals; and the reader that opens it on a .docx attachment with the thread's other versions.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
vi.mock('../../client/events', async (original) => (await import('./standInEvents')).withStandInEvents(await original<object>()));

import { callsOf, clearBed } from './standInClient';
import DocAssistant from '../../documents/DocAssistant.svelte';
import LetterReader from '../../mail/LetterReader.svelte';
import { docxMime, type DocVersion, type EditPlan } from '../../documents/docAssistant';
import { pastRequests } from '../../writing/requestHistory';
import type { AttachedFile } from '../../writing/letterRules';
import type { Letter } from '../../mail/mailFlow';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 10; i++) await tick(); flushSync(); };
let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
const text = () => target.textContent!.replace(/\s+/g, ' ');
const button = (label: string) => [...target.querySelectorAll('button')].find((b) => b.textContent!.trim() === label) as HTMLButtonElement;
const tab = (label: string) => [...target.querySelectorAll('[role="tab"]')].find((b) => b.textContent === label) as HTMLButtonElement;

const src = { messageId: 7, index: 0 };
const plan: EditPlan = {
  summary: 'Три правки по письму Кравец.', cut: true, missing: ['штраф 0,5 %'],
  items: [
    { kind: 'edit', p: 2, after: 0, para: 'Оплата в течение 10 дней с даты подписания.', find: '10 дней', replace: '15 рабочих дней', text: '', why: 'так договорились', ok: true },
    { kind: 'insert', p: 0, after: 4, para: '', find: '', replace: '', text: 'Стороны вправе продлить срок.', why: '', ok: true },
    { kind: 'edit', p: 9, after: 0, para: 'Прочие условия.', find: 'неустойка', replace: 'штраф', text: '', why: '', ok: false },
  ],
  plan: {
    edits: [{ p: 2, find: '10 дней', replace: '15 рабочих дней' }, { p: 9, find: 'неустойка', replace: 'штраф' }],
    insert: [{ after: 4, text: 'Стороны вправе продлить срок.' }], remove: [],
  },
};
const file = { name: 'Договор (правки).docx', data: 'UEsDBA==', size: 31_744 };

let replies: [AttachedFile[], string][];
let closed: number;
let toProposals: number;
let pending: (() => void)[];

function open(props: Record<string, unknown> = {}) {
  shown = mount(DocAssistant, {
    target,
    props: {
      src, name: 'Договор дарения.docx', date: 1_700_000_000,
      onreply: (files: AttachedFile[], t: string) => replies.push([files, t]), onclose: () => closed++, onproposals: () => toProposals++,
      later: (done: () => void) => pending.push(done), ...props,
    },
  });
}

beforeEach(() => {
  localStorage.clear();
  replies = []; closed = 0; toProposals = 0; pending = [];
  clearBed({
    docEditPlan: () => structuredClone(plan),
    docEditApply: () => ({ done: 2, file, skipped: ['абзац 12'] }),
    docOutput: (_name: string, _data: string, save: boolean) => (save ? '/home/anna/Загрузки/Договор (правки).docx' : null),
  });
  target = newTarget();
});
afterEach(() => { shown = takeDown(target, shown); });

describe('edits', () => {
  it('an item that cannot land stays unticked and is never sent; applying answers with the file', async () => {
    open();
    await settle();
    const field = target.querySelector('textarea')!;
    field.value = 'Поправь срок оплаты';
    field.dispatchEvent(new Event('input'));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
    await settle();
    expect(callsOf('docEditPlan').map((c) => c.args)).toEqual([[src, 'Поправь срок оплаты']]);
    expect(pastRequests('doc').map((r) => r.t)).toEqual(['Поправь срок оплаты']);
    expect(text()).toContain('Документ длинный — помощник видел первые ~60 тысяч знаков.');
    expect(text()).toContain('штраф 0,5 %');
    expect([...target.querySelectorAll('.tag')].map((t) => t.textContent)).toEqual(['замена п. 2', 'новый абзац после п. 4', 'замена п. 9']);
    expect(target.querySelector('del')!.textContent).toBe('10 дней');
    expect(target.querySelector('.quote')!.textContent).toBe('Оплата в течение 10 дней15 рабочих дней с даты подписания.');

    const boxes = [...target.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([[true, false], [true, false], [false, true]]);
    expect(text()).toContain('фрагмент не найден в документе — не ляжет');
    // Even a change forced onto the disabled box does not tick it.
    boxes[2].checked = true;
    boxes[2].dispatchEvent(new Event('change', { bubbles: true }));
    boxes[1].checked = false;
    boxes[1].dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(button('Внести 1 исправлениями')).toBeTruthy();
    boxes[1].checked = true;
    boxes[1].dispatchEvent(new Event('change', { bubbles: true }));
    await settle();

    button('Внести 2 исправлениями').click();
    await settle();
    expect(callsOf('docEditApply').map((c) => c.args)).toEqual([[src, {
      edits: [{ p: 2, find: '10 дней', replace: '15 рабочих дней' }], insert: [{ after: 4, text: 'Стороны вправе продлить срок.' }], remove: [],
    }]]);
    expect(text()).toContain('Готово: 2 правки исправлениями');
    expect(text()).toContain('«Договор (правки).docx», 31 КБ. В Word, МойОфис или Р7 правки видны как исправления с примечаниями — их можно принять или отклонить по одной.');
    expect(text()).toContain('абзац 12');
    expect(['Ещё правки', 'Сохранить', 'Открыть', 'Ответить с файлом'].map((l) => !!button(l))).toEqual([true, true, true, true]);

    button('Сохранить').click();
    await settle();
    expect(text()).toContain('Сохранено: /home/anna/Загрузки/Договор (правки).docx');
    pending.forEach((done) => done());
    await settle();
    expect(text()).not.toContain('Сохранено:');
    button('Открыть').click();
    await settle();
    expect(callsOf('docOutput').map((c) => c.args)).toEqual([[file.name, file.data, true], [file.name, file.data, false]]);

    button('Ответить с файлом').click();
    expect(replies).toEqual([[[{ name: file.name, mime: docxMime, data: file.data, size: file.size }], '']]);
    expect(closed).toBe(1);
  });

  it('a ready instruction runs at once; a failure shows without its prefix; no items asks to be clearer', async () => {
    clearBed({ docEditPlan: () => { throw new Error('Error: модель недоступна'); } });
    open({ onreply: undefined });
    await settle();
    button('Исправь опечатки и ошибки, смысл не меняй').click();
    await settle();
    expect(callsOf('docEditPlan').map((c) => c.args[1])).toEqual(['Исправь опечатки и ошибки, смысл не меняй']);
    expect(target.querySelector('[role="alert"]')!.textContent).toBe('модель недоступна');

    clearBed({ docEditPlan: () => ({ summary: '', cut: false, missing: [], items: [], plan: { edits: [], insert: [], remove: [] } }) });
    button('Предложить правки').click();
    await settle();
    expect(target.querySelector('[role="alert"]')).toBeNull();
    expect(text()).toContain('Правок не предложено — уточните просьбу.');
    expect([...target.querySelectorAll('button')].some((b) => b.textContent!.startsWith('Внести'))).toBe(false);
  });

  it('keys pressed in the dialog stay there; Escape closes it', async () => {
    open();
    await settle();
    const behind: string[] = [];
    const listen = (e: KeyboardEvent) => behind.push(e.key);
    window.addEventListener('keydown', listen);
    try {
      expect(document.activeElement).toBe(target.querySelector('[role="dialog"]'));
      button('Правки').dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }));
      expect([behind, closed]).toEqual([[], 0]);
      button('Правки').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      expect([behind, closed]).toEqual([[], 1]);
    } finally {
      window.removeEventListener('keydown', listen);
    }
  });

  it('keeps the unfinished instruction per document', async () => {
    vi.useFakeTimers();
    try {
      open();
      const field = target.querySelector('textarea')!;
      field.value = 'Замени реквизиты';
      field.dispatchEvent(new Event('input'));
      flushSync();
      vi.advanceTimersByTime(600);
      shown = takeDown(target, shown);
      target = newTarget();
      open();
      expect(target.querySelector('textarea')!.value).toBe('Замени реквизиты');
      shown = takeDown(target, shown);
      target = newTarget();
      open({ src: { messageId: 8, index: 0 } });
      expect(target.querySelector('textarea')!.value).toBe('');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('versions', () => {
  const version = (name: string, date: number, from = 'Кравец'): DocVersion => ({ src: { messageId: name.length, index: 1 }, name, date, from });

  it('without dates the other version is the old one; swapping and comparing send the pair; remarks go to the reply', async () => {
    clearBed({
      docCompare: () => ({
        changes: [
          { kind: 'changed', p: 5, old: 'срок 10 дней', new: 'срок 15 дней', level: 'мелочь', note: '' },
          { kind: 'removed', p: 3, old: 'Неустойка 1 %.', new: '', level: 'важно', note: '' },
          { kind: 'added', p: 8, old: '', new: 'Продление по соглашению.', level: 'внимание', note: 'новое условие' },
        ],
        redline: { name: 'Сравнение.docx', data: 'UEsD', size: 2048 },
      }),
      docOutput: () => '/tmp/Сравнение.docx',
    });
    open({ date: 0, versions: [version('Договор ред1.docx', 0), version('Договор ред0.docx', 0, 'Белов')] });
    await settle();
    tab('Сравнить версии').click();
    await settle();
    const radios = [...target.querySelectorAll<HTMLInputElement>('input[type="radio"]')];
    expect(radios.map((r) => r.checked)).toEqual([true, false]);
    expect(target.querySelector('.pair')!.textContent).toContain('старая: Договор ред1.docx новая: Договор дарения.docx');
    button('Поменять местами').click();
    await settle();
    expect(target.querySelector('.pair')!.textContent).toContain('старая: Договор дарения.docx новая: Договор ред1.docx');
    button('Сравнить').click();
    await settle();
    expect(callsOf('docCompare').map((c) => c.args)).toEqual([[src, { messageId: 'Договор ред1.docx'.length, index: 1 }]]);
    expect([...target.querySelectorAll('.changes .head')].map((h) => h.textContent)).toEqual(['важно удалено п. 3', 'внимание добавлено после п. 8', 'мелочь изменено п. 5']);
    expect([...target.querySelectorAll('.changes li:last-child del, .changes li:last-child ins')].map((e) => e.textContent)).toEqual(['10', '15']);

    button('Открыть в Word').click();
    await settle();
    expect(callsOf('docOutput').map((c) => c.args)).toEqual([['Сравнение.docx', 'UEsD', false]]);
    button('Ответить с замечаниями').click();
    expect(replies).toEqual([[[], 'Посмотрели новую редакцию. Замечания:\n— п. 3: удалено «Неустойка 1 %.»\n— п. 8: новое условие']]);
    expect(closed).toBe(1);
  });

  it('a file from disk becomes a chosen version, sent as its name and bytes', async () => {
    clearBed({ docCompare: () => ({ changes: [], redline: file }) });
    open({ versions: [version('Договор ред1.docx', 0)] });
    await settle();
    tab('Сравнить версии').click();
    await settle();
    const picker = target.querySelector<HTMLInputElement>('input[type="file"]')!;
    Object.defineProperty(picker, 'files', { value: [new File([new Uint8Array([80, 75, 3, 4])], 'мой.docx')], configurable: true });
    picker.dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect([...target.querySelectorAll('.choices label')].map((l) => [l.textContent!.trim(), l.querySelector('input')!.checked]))
      .toEqual([['Договор ред1.docx, Кравец', false], ['мой.docx, с диска', true]]);
    button('Сравнить').click();
    await settle();
    expect(callsOf('docCompare').map((c) => c.args)).toEqual([[{ name: 'мой.docx', data: 'UEsDBA==' }, src]]);
  });

  it('a version dated after this document is the new one; with none the user is sent to the disk', async () => {
    open({ versions: [version('Договор ред3.docx', 1_800_000_000)] });
    await settle();
    tab('Сравнить версии').click();
    await settle();
    expect(target.querySelector('.pair')!.textContent).toContain('старая: Договор дарения.docx новая: Договор ред3.docx');
    shown = takeDown(target, shown);
    target = newTarget();
    open();
    await settle();
    tab('Сравнить версии').click();
    await settle();
    expect(text()).toContain('Других версий этого документа в переписке нет — выберите файл с диска.');
    expect(button('Сравнить')).toBeUndefined();
  });
});

describe('duties', () => {
  const answer = (added: number) => ({
    ourSide: 'Одаряемый',
    duties: [
      { kind: 'promise_mine', title: 'Оплатить госпошлину', date: '2026-06-05', who: 'Анна', quote: 'Одаряемый оплачивает' },
      { kind: 'deadline', title: 'Регистрация перехода права', date: '', who: '', quote: '' },
    ],
    added,
  });

  it.each([
    [2, 'В «Предложения» добавлено: 2', 'Открыть «Предложения»', 1],
    [0, 'Новых предложений нет — такие уже есть.', 'Закрыть', 0],
  ])('%i new proposals', async (added, line, footer, proposals) => {
    clearBed({ docObligations: () => answer(added) });
    open();
    await settle();
    tab('Обязательства').click();
    await settle();
    button('Найти обязательства и сроки').click();
    await settle();
    expect(callsOf('docObligations').map((c) => c.args)).toEqual([[src]]);
    expect(text()).toContain('Ваша сторона в документе: Одаряемый');
    expect([...target.querySelectorAll('.duties li')].map((li) => li.textContent!.replace(/\s+/g, ' ').trim()))
      .toEqual(['Мы Оплатить госпошлину 5 июня 2026 · Анна «Одаряемый оплачивает»', 'Срок Регистрация перехода права срок по условию']);
    expect(text()).toContain(line);
    button(footer).click();
    expect([toProposals, closed]).toEqual([proposals, 1]);
  });

  it('a file from disk says nothing of proposals it could not repeat', async () => {
    clearBed({ docObligations: () => ({ ourSide: '', duties: [], added: 0 }) });
    open({ src: { name: 'с диска.docx', data: 'UEsD' } });
    await settle();
    tab('Обязательства').click();
    await settle();
    button('Найти обязательства и сроки').click();
    await settle();
    expect(text()).toContain('Обязательств со сроками не нашлось.');
    expect(text()).not.toContain('Новых предложений нет');
  });
});

describe('in the reader', () => {
  const letter = (id: number, date: number, attachments: string[]): Letter => ({
    id, accountId: 'a1', subject: 'Договор', fromName: 'Кравец ' + id, fromAddr: 'kravets@notarius.ru', to: 'me@firm.ru', cc: '', date, seen: true,
    snippet: '', bodyHtml: null, bodyText: 'Договор во вложении.', fullLoaded: true, alerts: [],
    attachments: attachments.map((name) => ({ name, mime: 'application/octet-stream', size: 1000 })),
  });

  it('a .DOCX attachment opens the assistant with the thread\'s other documents; its reply answers that letter', async () => {
    const replied: unknown[][] = [];
    const thread = [letter(1, 100, ['Договор ред1.docx', 'Смета.xlsx']), letter(2, 200, ['ДОГОВОР РЕД2.DOCX', 'Старый.doc'])];
    shown = mount(LetterReader, {
      target,
      props: {
        messages: thread, onmove: () => {}, onsender: () => {}, onresolve: () => {},
        onreply: (mode: string, m: Letter, t?: string, files?: unknown[]) => replied.push([mode, m.id, t, files]),
      },
    });
    await settle();
    const assistants = [...target.querySelectorAll<HTMLButtonElement>('button[title^="Помощник по документу"]')];
    expect(assistants.map((b) => b.getAttribute('aria-label'))).toEqual(['Помощник по документу ДОГОВОР РЕД2.DOCX']);
    expect(assistants[0].title).toBe('Помощник по документу: правки исправлениями, сравнение версий, обязательства');
    assistants[0].click();
    await settle();
    expect(target.querySelector('[role="dialog"] h2')!.textContent).toBe('ДОГОВОР РЕД2.DOCX');
    tab('Сравнить версии').click();
    await settle();
    expect(text()).toContain('Договор ред1.docx, Кравец 1');
    expect(target.querySelector('.pair')!.textContent).toContain('старая: Договор ред1.docx новая: ДОГОВОР РЕД2.DOCX');

    clearBed({ docCompare: () => ({ changes: [], redline: file }) });
    button('Сравнить').click();
    await settle();
    expect(callsOf('docCompare').map((c) => c.args)).toEqual([[{ messageId: 1, index: 0 }, { messageId: 2, index: 0 }]]);
    button('Ответить с замечаниями').click();
    await settle();
    expect(replied).toEqual([['reply', 2, '', []]]);
    expect(target.querySelector('[role="dialog"]')).toBeNull();
  });
});
