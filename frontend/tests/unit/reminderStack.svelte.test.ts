// @vitest-environment jsdom
// The reminder cards mounted with a stand-in back end: a "task-reminder" event makes a
// card, newest first; "Сделано" marks the task done and takes the card away, "Открыть
// задачи" leads to the tasks; each card sounds the alert unless it is turned off. A
// "meeting-reminder" makes a meeting card read against the card clock (faked here), with
// join, calendar, snooze and mute, gone once the meeting has ended.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { callsOf, clearBed } from './standInClient';
import { localBus } from '../../client/demo/bus';
import ReminderStack from '../../shell/ReminderStack.svelte';
import { newTarget, takeDown } from './viewHost';
import { clockTime } from '../../mail/invitation';

const settle = async () => { for (let i = 0; i < 5; i++) await tick(); flushSync(); };

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
const opened = vi.fn();
const calendarOpened = vi.fn();

async function show(handlers: Record<string, (...args: any[]) => unknown> = {}) {
  clearBed({ setTaskDone: () => null, ...handlers });
  shown = mount(ReminderStack, { target, props: { onopentasks: opened, onopencalendar: calendarOpened } });
  await settle();
}
const cards = () => [...target.querySelectorAll('article')].map((c) => c.textContent!.replace(/\s+/g, ' ').trim());
const button = (card: number, label: string) =>
  [...target.querySelectorAll('article')[card].querySelectorAll('button')].find((b) => b.textContent === label)!;

beforeEach(() => {
  target = newTarget();
  opened.mockClear();
  calendarOpened.mockClear();
  localStorage.clear();
});
afterEach(() => {
  shown = takeDown(target, shown);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('task reminder cards', () => {
  it('show each reminded task first; «Сделано» marks it done and «Открыть задачи» leads to the tasks', async () => {
    await show();
    localBus.emit('task-reminder', { id: 7, title: 'Позвонить в банк', due: null, who: 'Ольга' });
    localBus.emit('task-reminder', { id: 8, title: 'Прислать смету', due: 1780086400, who: '' });
    await settle();
    expect(cards()).toEqual([
      'напоминание о задаче Скрыть Прислать смету Сделано Открыть задачи',
      'напоминание о задаче Скрыть Позвонить в банк Ольга Сделано Открыть задачи',
    ]);

    button(1, 'Сделано').click();
    await settle();
    expect(callsOf('setTaskDone').map((c) => c.args)).toEqual([[7, true]]);
    expect(cards()).toHaveLength(1);

    button(0, 'Открыть задачи').click();
    await settle();
    expect(opened).toHaveBeenCalledTimes(1);
    expect(cards()).toEqual([]);
  });

  it('keep one card per task when its reminder comes again, and «Скрыть» takes it away', async () => {
    await show();
    localBus.emit('task-reminder', { id: 7, title: 'Позвонить в банк', due: null, who: 'Ольга' });
    localBus.emit('task-reminder', { id: 7, title: 'Позвонить в банк', due: null, who: 'Ольга' });
    await settle();
    expect(cards()).toHaveLength(1);
    button(0, 'Скрыть').click();
    await settle();
    expect(cards()).toEqual([]);
    expect(callsOf('setTaskDone')).toEqual([]);
  });

  it.each([
    [null, 1],
    ['1', 1],
    ['0', 0],
  ])('sound the alert with "vrk-alert-sound" %s: %i time(s)', async (stored, sounded) => {
    let contexts = 0;
    const node = () => ({ connect: (n: unknown) => n, start() {}, stop() {}, frequency: { value: 0 },
      gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} } });
    vi.stubGlobal('AudioContext', class {
      currentTime = 0;
      destination = {};
      constructor() { contexts++; }
      createOscillator = node;
      createGain = node;
      close = () => Promise.resolve();
    });
    if (stored !== null) localStorage.setItem('vrk-alert-sound', stored);
    await show();
    localBus.emit('task-reminder', { id: 7, title: 'Позвонить в банк', due: null, who: '' });
    await settle();
    expect(cards()).toHaveLength(1);
    expect(contexts).toBe(sounded);
  });
});

describe('meeting reminder cards', () => {
  const now = 1_800_000_000;
  const meeting = (start: number, extra: Record<string, unknown> = {}) => ({
    accountId: 'a1', uid: 'm-1', summary: 'Бюджет', start: now + start, end: now + start + 3600, location: 'Переговорная 3',
    url: '', organizer: 'Ольга Петрова', attendees: 2, mins: 10, ...extra,
  });
  beforeEach(() => vi.useFakeTimers({ now: now * 1000, toFake: ['Date', 'setInterval', 'clearInterval'] }));

  it.each([
    [600, 'через 10 мин', false],
    [90, 'через 2 мин', true],
    [60, 'начинается сейчас', true],
    [-60, 'начинается сейчас', true],
    [-300, 'идёт 5 мин', true],
  ])('a meeting starting in %i s reads «%s» (soon: %s)', async (start, text, soon) => {
    await show();
    localBus.emit('meeting-reminder', meeting(start));
    await settle();
    expect(target.querySelector('article header')!.textContent!.trim()).toMatch(new RegExp('^' + text));
    expect(target.querySelector('article')!.classList.contains('soon')).toBe(soon);
  });

  it('show what and when; join opens the address, the calendar leads there, snooze and mute tell the back end', async () => {
    const refuse = () => { throw new Error('хранилище: занято'); };
    await show({ openLink: () => null, snoozeEvent: refuse, muteEvent: refuse });
    localBus.emit('meeting-reminder', meeting(600, { url: 'https://meet.example.org/b' }));
    localBus.emit('meeting-reminder', meeting(600, { uid: 'm-1', summary: 'Бюджет, перенос' }));
    localBus.emit('meeting-reminder', meeting(900, { uid: 'm-2', summary: '', location: '', organizer: '', attendees: 0 }));
    await settle();
    const hours = (start: number) => `${clockTime(now + start)}–${clockTime(now + start + 3600)}`;
    expect(cards()).toEqual([
      `через 15 мин Скрыть Встреча ${hours(900)} В календаре Через 5 мин Не напоминать`,
      `через 10 мин Скрыть Бюджет, перенос ${hours(600)} Переговорная 3 2 участника Ольга Петрова В календаре Через 5 мин Не напоминать`,
    ]);

    localBus.emit('meeting-reminder', meeting(600, { uid: 'm-3', url: 'https://meet.example.org/c' }));
    await settle();
    expect(cards()[0]).toContain('онлайн');
    expect(cards()[0]).not.toContain('Переговорная');
    button(0, 'Подключиться').click();
    await settle();
    expect(callsOf('openLink').map((c) => c.args)).toEqual([['https://meet.example.org/c']]);

    button(0, 'Через 5 мин').click();
    await settle();
    button(0, 'Не напоминать').click();
    await settle();
    expect(callsOf('snoozeEvent').map((c) => c.args)).toEqual([['a1', 'm-2', 5]]);
    expect(callsOf('muteEvent').map((c) => c.args)).toEqual([['a1', 'm-1', now + 600]]);
    expect(cards()).toEqual([]);

    localBus.emit('meeting-reminder', meeting(600));
    await settle();
    button(0, 'В календаре').click();
    await settle();
    expect(calendarOpened).toHaveBeenCalledTimes(1);
    expect(cards()).toEqual([]);
  });

  it('go within 15 seconds of the meeting’s end, keeping the task cards', async () => {
    await show();
    localBus.emit('meeting-reminder', meeting(-3590));
    localBus.emit('task-reminder', { id: 7, title: 'Позвонить в банк', due: null, who: '' });
    await settle();
    expect(cards()).toHaveLength(2);
    expect(cards()[1]).toMatch(/^идёт 59 мин/);
    vi.advanceTimersByTime(15_000);
    await settle();
    expect(cards()).toHaveLength(1);
    expect(cards()[0]).toMatch(/^напоминание о задаче/);
  });

  it('turn the alert sound off and on again with the toggle', async () => {
    localStorage.setItem('vrk-alert-sound', '0');
    await show();
    localBus.emit('meeting-reminder', meeting(600));
    await settle();
    const toggle = () => target.querySelector<HTMLButtonElement>('article header button[title]')!;
    expect(toggle().title).toBe('Звук выключен');
    toggle().click();
    await settle();
    expect(localStorage.getItem('vrk-alert-sound')).toBe('1');
    expect(toggle().title).toBe('Звук напоминаний включён');
    toggle().click();
    await settle();
    expect(localStorage.getItem('vrk-alert-sound')).toBe('0');
    expect(toggle().title).toBe('Звук выключен');
  });
});
