// @vitest-environment jsdom
// The calendar section mounted with a stand-in back end: it loads the week around today
// for the mailbox scope, choosing a meeting shows its details, an answer goes to the
// organiser with the meeting's mailbox and uid, and Delete asks first, removes through
// `delete_event` and files the trash notice, while Backspace typed into a field is left alone;
// the organiser cancels through `cancel_event` after a danger question and opens the
// meeting editor on an own meeting, as on a new one.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';
import { get } from 'svelte/store';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import CalendarView from '../../calendar/CalendarView.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import { weekStart } from '../../calendar/calendarPeriod';
import type { CalItem } from '../../calendar/calendarEvents';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };
const today = new Date();
const at = (h: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate(), h).getTime() / 1000;

const invitation = (): CalItem => ({
  accountId: 'a1', response: '', messageId: null, orphan: false, also: [],
  event: {
    uid: 'budget-7@partner.example', summary: 'Бюджет на квартал', start: at(10), end: at(11), allDay: false, status: 'confirmed',
    location: 'Переговорная 3', url: '', conference: '', attendees: ['anna@firm.ru', 'oleg@firm.ru'], organizer: 'petr@partner.example',
    organizerName: 'Пётр Иванов', description: '', rrule: '', replies: [['oleg@firm.ru', 'accepted']],
  },
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let trashed: unknown[] = [];
const heardTrash = (e: Event) => trashed.push((e as CustomEvent).detail);

async function show() {
  shown = mount(CalendarView, { target, props: { accounts: [{ id: 'a1', email: 'anna@firm.ru' }], onopenmessage: () => {} } });
  await settle();
}
const button = (text: string) => [...target.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text)!;
const panel = () => target.querySelector<HTMLElement>('aside[aria-label="Встреча"]')!;
const meeting = () => [...target.querySelectorAll<HTMLButtonElement>('.event')].find((b) => b.textContent!.includes('Бюджет на квартал'))!;

beforeEach(() => {
  clearBed({
    calendarRefresh: () => false, ownerInfo: () => ({ addrs: [] }), caldavLinks: () => [], eventFiles: () => [],
    eventsBetween: () => [invitation()], respondEvent: () => null, deleteEvent: () => null, cancelEvent: () => null,
  });
  localStorage.clear();
  trashed = [];
  target = newTarget();
  window.addEventListener('vrk-trashed', heardTrash);
});
afterEach(() => {
  window.removeEventListener('vrk-trashed', heardTrash);
  shown = takeDown(target, shown);
});

describe('calendar view', () => {
  it('loads this week and shows a chosen meeting in full', async () => {
    await show();
    const [from, to] = callsOf('eventsBetween').at(-1)!.args as number[];
    expect(from).toBe(weekStart(today).getTime() / 1000);
    expect(to - from).toBeGreaterThanOrEqual(7 * 86_400 - 3600);
    expect(button('Подключить календарь').title).toBe('Двусторонняя синхронизация с Яндекс.Календарём');
    expect(panel().textContent).toContain('Выберите встречу');

    meeting().click();
    await settle();
    const text = panel().textContent!;
    for (const part of ['Ждёт ответа', 'Бюджет на квартал', 'Переговорная 3', 'Организатор: Пётр Иванов', 'Участники (2):', '— принял']) {
      expect(text).toContain(part);
    }
    expect(callsOf('eventFiles').at(-1)!.args).toEqual(['a1', 'budget-7@partner.example']);
  });

  it('an answer goes to the organiser and shows at once', async () => {
    await show();
    meeting().click();
    await settle();
    button('Пойду').click();
    await settle();
    expect(callsOf('respondEvent').at(-1)!.args).toEqual(['a1', 'budget-7@partner.example', 'accepted']);
    expect(panel().querySelector('header')!.textContent).toContain('Вы пойдёте');
  });

  it('Delete asks, removes and files the notice; Backspace in a field does nothing', async () => {
    await show();
    meeting().click();
    await settle();

    const field = document.createElement('input');
    document.body.append(field);
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Backspace', bubbles: true }));
    field.remove();
    expect(get(dialogRequest)).toBeNull();

    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete' }));
    await settle();
    const ask = get(dialogRequest)!;
    expect([ask.ok, ask.danger]).toEqual(['Убрать', true]);
    expect(ask.message).toMatch(/^Убрать «Бюджет на квартал» из календаря\?/);
    expect(callsOf('deleteEvent')).toHaveLength(0);

    bed.handlers.eventsBetween = () => [];
    answerDialog(true);
    await settle();
    expect(callsOf('deleteEvent').at(-1)!.args).toEqual(['a1', 'budget-7@partner.example']);
    expect(trashed).toEqual([{ kind: 'event', title: 'Бюджет на квартал' }]);
    expect(panel().textContent).toContain('В этом периоде встреч нет.');
  });

  it('the organiser cancels a meeting after a danger question that counts the attendees', async () => {
    const own = invitation();
    own.event.organizer = 'ANNA@firm.ru';
    bed.handlers.eventsBetween = () => [own];
    await show();
    meeting().click();
    await settle();
    expect(panel().textContent).toContain('Вы организатор');
    expect(panel().querySelector('[aria-label="Ваш ответ"]')).toBeNull();
    button('Отменить встречу').click();
    await settle();
    const ask = get(dialogRequest)!;
    expect([ask.message, ask.ok, ask.danger]).toEqual([
      'Отменить «Бюджет на квартал»? Участникам (2) уйдёт письмо об отмене, встреча снимется у них в календаре.', 'Отменить встречу', true,
    ]);
    answerDialog(true);
    await settle();
    expect(callsOf('cancelEvent').at(-1)!.args).toEqual(['a1', 'budget-7@partner.example']);
    expect(panel().textContent).toContain('Выберите встречу');
  });

  it('opens the editor empty from «Встреча», and on an own meeting from «Изменить»', async () => {
    const own = invitation();
    own.event.organizer = 'anna@firm.ru';
    bed.handlers.eventsBetween = () => [own];
    bed.handlers.eventGet = () => null;
    await show();
    button('Встреча').click();
    await settle();
    expect(target.querySelector('form[aria-label="Новая встреча"]')).not.toBeNull();
    button('Отмена').click();
    await settle();
    meeting().click();
    await settle();
    button('Изменить').click();
    await settle();
    expect(target.querySelector('form[aria-label="Изменить встречу"]')).not.toBeNull();
  });
});
