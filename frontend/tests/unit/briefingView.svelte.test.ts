// @vitest-environment jsdom
// The day briefing mounted with a stand-in back end: ticking a folded deadline done marks
// every task in it and asks for the briefing again; removing one task asks nothing while
// removing a group of two asks first; the drills hand the root the request it routes;
// an empty day says so in every section; changed payment details are a warning apart.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import BriefingView from '../../brief/BriefingView.svelte';
import { answerDialog } from '../../client/dialogs';
import type { Briefing, BriefDeadline } from '../../brief/briefing';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };
const now = Math.floor(Date.now() / 1000);
const today = Math.floor((now + 10_800) / 86_400);

const deadline = (over: Partial<BriefDeadline>): BriefDeadline => ({
  id: 1, kind: 'todo', title: 'Отчёт', due: now + 3600, who: '', whoEmail: '', quote: '', messageId: null, group: [1], ...over,
});
const emptyBrief = (): Briefing => ({
  important: [], events: [], deadlines: [], proposals: 0, unread: 0,
  perDay: Array.from({ length: 14 }, (_, i): [number, number, number] => [today - 13 + i, 0, 0]), topSenders: [],
  tasksTodo: 0, tasksWaiting: 0, tasksDoneWeek: 0, eventsWeek: 0, proposalsWeek: [],
  weekAhead: Array.from({ length: 7 }, (_, i) => ({ day: today + i, events: [], deadlines: [] })), telegram: [],
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let drills: unknown[] = [];
let opened: number[] = [];
let trashed: unknown[] = [];
let notified: unknown[] = [];
const heardTrash = (e: Event) => trashed.push((e as CustomEvent).detail);

async function show(brief: Briefing) {
  bed.handlers.brief = () => brief;
  bed.handlers.ownerInfo = () => ({ manualNames: '', signature: '' });
  bed.handlers.accounts = () => [{ id: 'a1', senderName: 'Анна Петрова' }];
  bed.handlers.getSetting = () => null;
  bed.handlers.setTaskDone = () => null;
  bed.handlers.deleteTask = () => null;
  shown = mount(BriefingView, {
    target,
    props: {
      onnotify: (c: unknown) => { notified.push(c); }, onopenmessage: (id: number) => { opened.push(id); }, onfolder: (v: string) => { drills.push(v); },
      ondrill: (d: unknown) => { drills.push(d); },
    },
  });
  await settle();
}
const button = (text: string, scope: ParentNode = target) =>
  [...scope.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text)!;
const task = (id: number) => target.querySelector<HTMLElement>(`[data-task="${id}"]`)!;

beforeEach(() => {
  clearBed();
  localStorage.clear();
  drills = [];
  opened = [];
  trashed = [];
  notified = [];
  target = newTarget();
  window.addEventListener('vrk-trashed', heardTrash);
});
afterEach(() => {
  window.removeEventListener('vrk-trashed', heardTrash);
  shown = takeDown(target, shown);
});

describe('deadlines', () => {
  it('marks every folded task done and asks for the briefing again', async () => {
    await show({ ...emptyBrief(), deadlines: [deadline({ id: 1, group: [1, 4] }), deadline({ id: 2, title: 'Смета', group: [2] })] });
    expect(target.querySelector('h2')!.textContent).toMatch(/^(Доброе утро|Добрый день|Добрый вечер), Анна$/);
    const done = button('Сделано (2)', task(1));
    expect(done.title).toBe('Отметить сделанными все 2 одинаковые задачи');
    const before = callsOf('brief').length;
    done.click();
    await settle();
    expect(callsOf('setTaskDone').map((c) => c.args)).toEqual([[1, true], [4, true]]);
    expect(callsOf('brief').length).toBe(before + 1);
  });

  it('removes one task at once and a group of two only after the question', async () => {
    await show({ ...emptyBrief(), deadlines: [deadline({ id: 1 }), deadline({ id: 2, title: 'Смета', group: [2] })] });
    task(2).querySelector<HTMLButtonElement>('button[aria-label="Убрать"]')!.click();
    await settle();
    expect(callsOf('deleteTask').map((c) => c.args)).toEqual([[2]]);
    expect(trashed).toEqual([{ kind: 'task', title: 'Смета', n: 1 }]);

    button('Убрать все').click();
    await settle();
    expect(callsOf('deleteTask')).toHaveLength(1);
    answerDialog(true);
    await settle();
    expect(callsOf('deleteTask').map((c) => c.args)).toEqual([[2], [1], [2]]);
  });
});

describe('reminders', () => {
  it('offers a letter to the person a waited-for task is due from, and only then', async () => {
    await show({
      ...emptyBrief(),
      deadlines: [
        deadline({ id: 1, kind: 'waiting', title: 'Акт сверки', who: 'Иван Петров', whoEmail: 'ivan@x.ru', quote: 'пришлю акт', messageId: 7 }),
        deadline({ id: 2, kind: 'waiting', title: 'Смета', group: [2] }),
        deadline({ id: 3, title: 'Отчёт', who: 'Ольга', group: [3] }),
      ],
    });
    expect([1, 2, 3].map((id) => !!button('Напомнить', task(id)))).toEqual([true, false, false]);
    button('Напомнить', task(1)).click();
    expect(notified).toEqual([{ title: 'Акт сверки', due: now + 3600, who: 'Иван Петров <ivan@x.ru>', quote: 'пришлю акт', messageId: 7, kind: 'waiting' }]);
    expect(task(2).textContent).toContain('ждём от: не указано');
    expect(task(3).textContent).toContain('на вас · для Ольга');
  });
});

describe('drills', () => {
  it('hands the root the request of each place', async () => {
    await show({
      ...emptyBrief(), proposals: 2, topSenders: [['Иван Петров', 'ivan@x.ru', 3]],
      deadlines: [deadline({ id: 1, due: now - 86_400 })],
    });
    const bars = target.querySelectorAll<HTMLButtonElement>('.day');
    bars[bars.length - 1].click();
    button('Только просроченные').click();
    target.querySelector<HTMLButtonElement>('button[title="Письма от Иван Петров"]')!.click();
    button('Все важные в списке').click();
    button('· 2 предложения ждут решения').click();
    target.querySelector<HTMLButtonElement>('button[title="Показать непрочитанные"]')!.click();
    expect(drills).toEqual([
      { view: 'inbox', day: today * 86_400 - 10_800 },
      { view: 'tasks', focus: 'overdue' },
      { view: 'inbox', sender: { addr: 'ivan@x.ru', name: 'Иван Петров' } },
      { view: 'inbox', important: true },
      'proposals',
      { view: 'inbox', filter: 'unread' },
    ]);
  });
});

describe('the day as it is', () => {
  it('says an empty day is free in every section', async () => {
    await show(emptyBrief());
    for (const text of ['Свободный день', 'Сроков на неделю нет', 'Важных писем без ответа нет', 'Неделя свободна от встреч и сроков',
      'встреч нет · сроков нет · 0 важных писем · 0 непрочитанных'])
      expect(target.textContent).toContain(text);
    expect(target.textContent).not.toContain('Telegram');
  });

  it('warns of changed payment details apart from the important letters', async () => {
    const letter = { fromName: 'Бухгалтерия', fromAddr: 'buh@x.ru', subject: 'Новые реквизиты', date: now, snippet: '' };
    await show({ ...emptyBrief(), important: [{ id: 9, ...letter, reasons: ['реквизиты изменились'] }] });
    expect(target.querySelector('.warning')!.textContent).toContain('Проверьте реквизиты по телефону, прежде чем платить.');
    expect(target.textContent).toContain('Важных писем без ответа нет');
    button('Бухгалтерия — Новые реквизиты').click();
    expect(opened).toEqual([9]);
  });

  it('shows the failure in words', async () => {
    bed.handlers.ownerInfo = () => null;
    shown = mount(BriefingView, { target, props: { onnotify: () => {}, onopenmessage: () => {}, onfolder: () => {}, ondrill: () => {} } });
    await settle();
    expect(target.querySelector('[role="alert"]')!.textContent).toBe('Command brief not found');
  });
});
