// @vitest-environment jsdom
// The reminder cards mounted with a stand-in back end: a "task-reminder" event makes a
// card, newest first; "Сделано" marks the task done and takes the card away, "Открыть
// задачи" leads to the tasks; each card sounds the alert unless it is turned off.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { callsOf, clearBed } from './standInClient';
import { localBus } from '../../client/demo/bus';
import ReminderStack from '../../shell/ReminderStack.svelte';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 5; i++) await tick(); flushSync(); };

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
const opened = vi.fn();

async function show() {
  clearBed({ setTaskDone: () => null });
  shown = mount(ReminderStack, { target, props: { onopentasks: opened } });
  await settle();
}
const cards = () => [...target.querySelectorAll('article')].map((c) => c.textContent!.replace(/\s+/g, ' ').trim());
const button = (card: number, label: string) =>
  [...target.querySelectorAll('article')[card].querySelectorAll('button')].find((b) => b.textContent === label)!;

beforeEach(() => {
  target = newTarget();
  opened.mockClear();
  localStorage.clear();
});
afterEach(() => {
  shown = takeDown(target, shown);
  vi.unstubAllGlobals();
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
