// @vitest-environment jsdom
// The assistant panel with a stand-in back end: a request shows the steps of its own run,
// then the answer, the letters found (each opens) and the model; the earlier turns go back
// with what was found and prepared; every card runs only when pressed and says how it went;
// an error, a stop and a late answer; the request history; the welcome requests; the root
// runs the risks list's request and opens the panel with marked text; a prepared reply
// becomes the writer's request.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClientByName'));
vi.mock('../../client/events', async (original) => (await import('./standInEvents')).withStandInEvents(await original<object>()));

import { bed, callsOf, clearBed } from './standInClient';
import { raise } from './standInEvents';
import AssistantPanel from '../../assistant/AssistantPanel.svelte';
import AppRoot from '../../shell/AppRoot.svelte';
import { assistantLetterRequest } from '../../assistant/assistantLetter';
import { cardMoment, dayRequest } from '../../assistant/assistantRules';
import { pastRequests } from '../../writing/requestHistory';
import { newTarget, takeDown } from './viewHost';

globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
const settle = async () => { for (let i = 0; i < 10; i++) await tick(); flushSync(); };
const at = (y: number, m: number, d: number, h = 0, min = 0) => Math.floor(new Date(y, m - 1, d, h, min).getTime() / 1000);
const button = (text: string) => [...target.querySelectorAll('button')].find((b) => b.textContent!.trim() === text) as HTMLButtonElement | undefined;
const field = () => target.querySelector('textarea') as HTMLTextAreaElement;
const texts = (sel: string) => [...target.querySelectorAll(sel)].map((e) => e.textContent!.replace(/\s+/g, ' ').trim());
const runArgs = () => callsOf('agentRun').map((c) => c.args as [string, string, [string, string][]]);

/** An answer the test gives when it wants, so that steps can arrive before it. */
function later<T>() {
  let resolve!: (v: T) => void, reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let opened: number[] = [];
let letters: unknown[] = [];
let clock = 0;
let ticks: (() => void)[] = [];

async function showPanel(props: Record<string, unknown> = {}) {
  shown = mount(AssistantPanel, { target, props: {
    onclose: () => {}, onemail: (l: unknown) => letters.push(l), onopenmessage: (id: number) => opened.push(id),
    now: () => clock, every: (f: () => void) => { ticks.push(f); return () => {}; }, ...props,
  } });
  await settle();
}
async function ask(text: string) {
  field().value = text;
  field().dispatchEvent(new Event('input'));
  flushSync();
  target.querySelector('form')!.dispatchEvent(new Event('submit', { cancelable: true }));
  await settle();
}
const answer = (more: Record<string, unknown> = {}) => ({ answer: 'Готово', steps: [], messages: [], cards: [], model: 'модель-1', ...more });

beforeEach(() => {
  localStorage.clear();
  clearBed({ voiceStatus: () => { throw new Error('нет'); } });
  opened = []; letters = []; clock = 0; ticks = [];
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('a request', () => {
  it('shows the steps of its own run, then the answer, the letters found and the model', async () => {
    const run = later<unknown>();
    bed.handlers.agentRun = () => run.promise;
    await showPanel();
    await ask('Кто ждёт моего ответа?');
    const [requestId, prompt] = runArgs()[0];
    expect(prompt).toBe('Кто ждёт моего ответа?');
    expect(field().value).toBe('');
    raise('AgentStep', { requestId, tool: 'search_mail', summary: 'нашёл 3 письма', why: 'ищу' });
    raise('AgentStep', { requestId: 'чужой', tool: 'brief', summary: 'лишнее' });
    raise('AgentStep', { requestId, tool: 'read_chat', summary: 'прочитал' });
    flushSync();
    expect(texts('.steps li')).toEqual(['Поиск писем: нашёл 3 письма', 'read_chat: прочитал']);
    expect(texts('.waiting')[0]).toMatch(/^думаю… Остановить$/);
    clock = 46_000; ticks.forEach((t) => t()); flushSync();
    expect(texts('.waiting')[0]).toContain('думаю… 46 с');
    expect(target.querySelector('.note')).not.toBeNull();

    run.resolve(answer({ answer: '**Иван** ждёт', steps: [{ tool: 'search_mail', summary: 'нашёл 3 письма' }],
      messages: [{ id: 42, fromName: 'Иван Петров', fromAddr: 'ivan@x.ru', subject: 'Смета', snippet: 'пришлите' }] }));
    await settle();
    expect(target.querySelector('.answer strong, .answer b')?.textContent).toBe('Иван');
    expect(target.querySelector('.waiting')).toBeNull();
    button('#42 · Иван Петров · Смета')!.click();
    expect(opened).toEqual([42]);
    expect(texts('.model')).toEqual(['модель-1']);
  });

  it('sends the earlier turns back with what was found and prepared', async () => {
    bed.handlers.agentRun = () => answer({ answer: 'Две задачи', steps: [{ tool: 'list_tasks', summary: 'две' }, { tool: 'brief', summary: 'тихо' }],
      cards: [{ type: 'email', to: 'a@b.ru', subject: 'Тема', body: 'x'.repeat(500) }, { kind: 'todo', title: 'Позвонить' },
        { type: 'event', title: 'Встреча', start: '2026-03-13 15:00' }, { type: 'message', source: 'telegram', title: 'Иван', text: 'Привет' }] });
    await showPanel();
    await ask('Что сделать?');
    await ask('А ещё?');
    expect(runArgs()[0][2]).toEqual([]);
    expect(runArgs()[1][2]).toEqual([['Что сделать?', 'Две задачи\n(найдено: две; тихо)\n(подготовлено: карточка письма: кому a@b.ru, тема «Тема», текст: '
      + 'x'.repeat(400) + '; карточка задачи: Позвонить; карточка встречи: Встреча, 2026-03-13 15:00; карточка сообщения в Telegram Иван: Привет)']]);
    // Chats and Telegram cannot be written from here, so their card is not offered.
    expect(target.querySelectorAll('.card.message')).toHaveLength(0);
  });

  it.each([
    ['an error', (r: ReturnType<typeof later>) => r.reject(new Error('Модель недоступна')), 'Модель недоступна'],
    ['a stop, whose late answer is dropped', (r: ReturnType<typeof later>) => { button('Остановить')!.click(); r.resolve(answer({ answer: 'поздно' })); },
      'Остановлено. Можно переформулировать просьбу короче или повторить.'],
  ])('shows %s as the turn\'s text and takes the next request', async (_name, end, shownText) => {
    const run = later<unknown>();
    bed.handlers.agentRun = () => run.promise;
    await showPanel();
    await ask('Сводка');
    end(run);
    await settle();
    expect(texts('.error')).toEqual([shownText]);
    expect(target.querySelector('.answer')).toBeNull();
    bed.handlers.agentRun = () => answer();
    await ask('Ещё раз');
    expect(runArgs()).toHaveLength(2);
  });

  it('keeps one history entry for a repeated request and runs it again from the history', async () => {
    bed.handlers.agentRun = () => answer();
    await showPanel();
    await ask('Счета за месяц');
    await ask('  счета за месяц ');
    expect(pastRequests('agent').map((r) => r.t)).toEqual(['счета за месяц']);
    (target.querySelector('button[aria-label="Последние запросы"]') as HTMLButtonElement).click();
    flushSync();
    (target.querySelector('button[title="Повторить запрос"]') as HTMLButtonElement).click();
    await settle();
    expect(runArgs().map((a) => a[1])).toEqual(['Счета за месяц', 'счета за месяц', 'счета за месяц']);
  });

  it('sends the welcome request and an initial request once, and nothing empty', async () => {
    bed.handlers.agentRun = () => answer();
    await showPanel({ initial: 'Начни' });
    await ask('   ');
    expect(runArgs().map((a) => a[1])).toEqual(['Начни']);
    shown = takeDown(target, shown);
    target = newTarget();
    await showPanel();
    button('Разобрать день')!.click();
    await settle();
    expect(runArgs().at(-1)![1]).toBe(dayRequest);
  });
});

describe('the cards', () => {
  const cards = [
    { type: 'event', title: 'Созвон', start: '2026-03-13', with: 'Иван' },
    { type: 'event', title: 'Обед', start: '2026-03-13 13:30', end: '2026-03-13 15:00' },
    { kind: 'waiting', title: 'Смета', due: '2026-03-14', who: 'Иван' },
    { kind: 'todo', title: 'Позвонить' },
    { type: 'email', to: '', subject: 'Re: Смета', body: 'Спасибо', reply_to: 7 },
  ];
  beforeEach(async () => {
    bed.handlers.agentRun = () => answer({ cards });
    bed.handlers.createEvent = () => 'local-1';
    bed.handlers.saveTask = () => 5;
    await showPanel();
    await ask('Подготовь');
  });
  const card = (n: number) => target.querySelectorAll('.card')[n] as HTMLElement;
  const press = async (n: number, label: string) => {
    ([...card(n).querySelectorAll('button')].find((b) => b.textContent!.trim() === label) as HTMLButtonElement).click();
    await settle();
  };

  it('runs nothing until a card is pressed, then each through its command', async () => {
    expect(callsOf('createEvent').length + callsOf('saveTask').length + letters.length).toBe(0);
    expect(card(0).textContent).toContain('пт, 13 мар, 10:00 · Иван');
    expect(card(2).textContent).toContain('Жду от других · до 14.03.2026 · Иван');
    expect(card(3).textContent).toContain('Задача · без срока');
    expect(card(4).textContent).toContain('кому: — укажите адресата');
    await press(0, 'В календарь');
    await press(1, 'В календарь');
    await press(2, 'В задачи');
    await press(3, 'В задачи');
    await press(4, 'Открыть и отправить');
    expect(callsOf('createEvent').map((c) => c.args)).toEqual([
      ['Созвон', at(2026, 3, 13, 10), at(2026, 3, 13, 11), 'Иван'],
      ['Обед', at(2026, 3, 13, 13, 30), at(2026, 3, 13, 15), ''],
    ]);
    const task = (due: number | null, remindAt: number | null, kind: string, title: string, who: string) =>
      ({ id: null, kind, title, due, who, remindAt, remindMe: true, remindThem: false, source: 'assistant' });
    expect(callsOf('saveTask').map((c) => c.args[0])).toEqual([
      task(at(2026, 3, 14, 18), at(2026, 3, 14, 10), 'waiting', 'Смета', 'Иван'), task(null, null, 'todo', 'Позвонить', ''),
    ]);
    expect(letters).toEqual([{ to: '', subject: 'Re: Смета', body: 'Спасибо', replyTo: 7 }]);
    expect(texts('.outcome')).toEqual(['Добавлено в календарь', 'Добавлено в календарь', 'Добавлено в задачи', 'Добавлено в задачи',
      'Открыто в режиме письма — проверьте и отправьте']);
  });

  it('adds a meeting once however often its button is pressed', async () => {
    const saved = later<unknown>();
    bed.handlers.createEvent = () => saved.promise;
    const add = [...card(0).querySelectorAll('button')].find((b) => b.textContent!.trim() === 'В календарь') as HTMLButtonElement;
    add.click();
    add.click();
    saved.resolve('local-1');
    await settle();
    add.click();
    await settle();
    expect(callsOf('createEvent')).toHaveLength(1);
  });

  it('declines a card and shows a failure as its outcome', async () => {
    bed.handlers.saveTask = () => { throw new Error('база занята'); };
    await press(0, 'Не нужно');
    await press(2, 'В задачи');
    expect(callsOf('createEvent')).toHaveLength(0);
    expect(texts('.outcome')).toEqual(['Отклонено', 'Не получилось: база занята']);
  });
});

describe('card dates', () => {
  it.each([
    ['2026-03-13', 18, at(2026, 3, 13, 18)],
    ['2026-03-13 09:05', 18, at(2026, 3, 13, 9, 5)],
    ['2026-03-13T09:05:00', 10, at(2026, 3, 13, 9, 5)],
    ['2026-04-31', 10, null],
    ['в пятницу', 10, null],
  ])('%s reads as the right moment', (text, hour, expected) => {
    expect(cardMoment(text, hour)).toBe(expected);
  });
});

describe('a prepared letter in the composer', () => {
  const source = { id: 7, accountId: 'work', threadKey: 's:смета', messageId: 'm7@x', references: ['<m6@x>'], fromName: 'Иван', fromAddr: 'ivan@x.ru',
    to: ['me@corp.ru'], cc: [], date: 1, subject: 'Смета', bodyText: 'текст' };
  it.each([
    ['continues the letter it answers', { message: async () => source, thread: async () => [source, { ...source, id: 8 }] },
      { mode: 'reply', accountId: 'work', to: 'Иван <ivan@x.ru>', subject: 'Re: Смета', inReplyTo: '<m7@x>', references: ['<m6@x>', '<m7@x>'], thread: 2 }],
    ['is a new letter when the answered one is gone', { message: async () => { throw new Error('нет'); }, thread: async () => [] },
      { mode: 'new', accountId: 'box', to: '', subject: 'Смета?', inReplyTo: null, references: [], thread: 0 }],
  ])('%s', async (_name, ask, expected) => {
    const r = await assistantLetterRequest({ to: '', subject: 'Смета?', body: 'Спасибо', replyTo: 7 }, ask, 'box');
    expect(r.writer).toBe(true);
    expect({ mode: r.mode, accountId: r.accountId, to: r.initialOut!.to, subject: r.initialOut!.subject, inReplyTo: r.initialOut!.inReplyTo,
      references: r.initialOut!.references, thread: r.thread?.length ?? 0 }).toEqual(expected);
    expect([r.initialOut!.body, r.prefill]).toEqual(['Спасибо', 'Спасибо']);
  });
});

describe('the root', () => {
  const rootHandlers = { accounts: () => [], 'chat.status': () => [], 'chat.unread': () => 0, 'tg.status': () => ({ state: 'off' }),
    calendarRefresh: () => false };

  it('runs the risks list\'s request in the panel at once', async () => {
    const now = Math.floor(Date.now() / 1000);
    clearBed({ ...rootHandlers, vipEmails: () => [], agentRun: () => answer(),
      riskMap: () => ({ items: [{ key: 'reply:9', kind: 'waiting_reply', level: 2, status: 'open', how: '', title: 'Смета', who: 'Иван Петров',
        email: 'ivan@x.ru', at: now - 3 * 86_400, firstSeen: now - 3 * 86_400, until: null, source: 'mail', sourceTitle: '', quote: '', messageId: 9,
        chatId: null, proposalId: null, taskId: null }], stats: { recent: [] }, partial: false }) });
    shown = mount(AppRoot, { target });
    await settle();
    (target.querySelector('nav[aria-label="Разделы"] button[aria-label="Предложения"]') as HTMLButtonElement).click();
    await settle();
    button('Мне должны')!.click();
    await settle();
    button('Разобрать с помощником')!.click();
    await settle();
    expect(runArgs().map((a) => a[1])).toEqual([expect.stringContaining('Смета')]);
    expect((target.querySelector('[aria-label="ИИ-помощник"]') as HTMLElement).hidden).toBe(false);
  });

  it('opens the panel with marked text to finish, and keeps the conversation while hidden', async () => {
    clearBed({ ...rootHandlers, agentRun: () => answer({ answer: 'Ответ помощника' }) });
    shown = mount(AppRoot, { target });
    await settle();
    expect(target.querySelector('[aria-label="ИИ-помощник"]')).toBeNull();
    window.dispatchEvent(new CustomEvent('vrk-ask', { detail: '«сумма сметы» — ' }));
    await settle();
    const panel = target.querySelector('[aria-label="ИИ-помощник"]') as HTMLElement;
    expect(panel.hidden).toBe(false);
    expect(field().value).toBe('«сумма сметы» — ');
    expect(callsOf('agentRun')).toHaveLength(0);
    await ask('«сумма сметы» — откуда?');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));
    flushSync();
    expect(panel.hidden).toBe(true);
    window.dispatchEvent(new CustomEvent('vrk-nav', { detail: 'assistant' }));
    flushSync();
    expect(panel.hidden).toBe(false);
    expect(target.querySelector('.answer')?.textContent).toContain('Ответ помощника');
  });
});
