// @vitest-environment jsdom
// The meeting editor mounted with a stand-in back end: a new meeting with two attendees
// and a weekly repetition goes out through `create_invite` with invitations and its
// picked files, and an edited meeting is saved through `update_invite` under its own
// uid and mailbox.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { callsOf, clearBed } from './standInClient';

import MeetingEditor from '../../calendar/MeetingEditor.svelte';
import type { CalItem } from '../../calendar/calendarEvents';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };
const accounts = [{ id: 'a1', email: 'me@firm.ru' }];
const start = new Date(2031, 4, 12, 11, 0);

const s0 = start.getTime() / 1000;
const ownMeeting = (attendees: string[]) => ({
  accountId: 'a1', response: '',
  event: { uid: 'old-1@firm.ru', summary: 'Старое', start: s0, end: s0 + 1800, allDay: false, location: '', url: '', conference: '',
    attendees, organizer: 'me@firm.ru', organizerName: '', description: '', rrule: '', replies: [] },
}) as unknown as CalItem;

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let closed = 0;

async function show(props: Record<string, unknown>) {
  shown = mount(MeetingEditor, { target, props: { accounts, onclose: () => closed++, ...props } });
  await settle();
}
function type(label: string, value: string) {
  const el = target.querySelector<HTMLInputElement | HTMLSelectElement>(`[aria-label="${label}"]`)!;
  el.value = value;
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  flushSync();
}
const toggle = () => [...target.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')].at(-1)!;
const text = () => target.querySelector('form')!.textContent!;
async function submit() {
  target.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
  await settle();
}

beforeEach(() => {
  clearBed({ createInvite: () => 'u', updateInvite: () => 'u', eventGet: () => null, eventFiles: () => [{ id: 'f1', name: 'план.pdf', size: 100 }], contactSuggest: () => [] });
  closed = 0;
  target = newTarget();
});
afterEach(() => (shown = takeDown(target, shown)));

describe('meeting editor', () => {
  it('sends a new weekly meeting to two attendees', async () => {
    await show({ attendees: ['Anna@firm.ru', 'oleg@firm.ru'], start });
    type('Название', 'Планёрка');
    type('Повтор', 'weekly');
    type('Пункт 1', 'Бюджет');
    target.querySelector('[aria-label="Пункт 1"]')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(document.activeElement).toBe(target.querySelector('[aria-label="Пункт 2"]'));
    type('Пункт 2', 'Сроки');
    await submit();
    const [args] = callsOf('createInvite').at(-1)!.args as Record<string, unknown>[];
    const s = start.getTime() / 1000;
    expect(args).toMatchObject({
      accountId: 'a1', title: 'Планёрка', start: s, end: s + 3600, attendees: ['anna@firm.ru', 'oleg@firm.ru'], send: true,
      rrule: 'FREQ=WEEKLY', conference: '', files: [], description: 'Повестка:\n1. Бюджет\n2. Сроки',
    });
    expect(String(args.uid)).toMatch(/^vorna-\d+@firm\.ru$/);
    expect(closed).toBe(1);
  });

  it('sends the files picked for a new meeting with create_invite', async () => {
    await show({ attendees: ['anna@firm.ru'], start });
    type('Название', 'Смета');
    const picker = [...target.querySelectorAll<HTMLInputElement>('input[type="file"]')].at(0)!;
    Object.defineProperty(picker, 'files', { value: [new File(['plans.'], 'смета.txt', { type: 'text/plain' })], configurable: true });
    picker.dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(target.querySelector('.files')!.textContent).toContain('смета.txt · новый');
    await submit();
    const [args] = callsOf('createInvite').at(-1)!.args as Record<string, unknown>[];
    expect(args.files).toEqual([{ name: 'смета.txt', mime: 'text/plain', data: 'cGxhbnMu' }]);
  });

  it('keeps the send switch off and says why while no one is invited', async () => {
    await show({ start });
    expect(toggle().disabled).toBe(true);
    expect(text()).toContain('Добавьте участников, чтобы отправить приглашения.');
    expect(text()).toContain('Добавить в календарь');
  });

  it('tells under the switch and on the button whether letters go, and checks the link as it is typed', async () => {
    await show({ start, attendees: ['anna@firm.ru'] });
    expect(toggle().disabled).toBe(false);
    expect(text()).toContain('Участники получат обновление встречи, а удалённые — отмену приглашения.');
    expect(text()).toContain('Создать и пригласить');
    toggle().click();
    flushSync();
    expect(text()).toContain('Изменения сохранятся без рассылки писем участникам.');
    expect(text()).toContain('Добавить в календарь');
    type('Ссылка', 'meet.firm.ru/1');
    expect(text()).toContain('Ссылка должна начинаться с https://');
    type('Ссылка', 'https://meet.firm.ru/1');
    expect(text()).toContain('Ссылка уйдёт в приглашение; в календаре у встречи будет кнопка «Подключиться к встрече».');
  });

  it('warns an edited meeting left without attendees that the removed ones get a cancellation', async () => {
    await show({ edit: ownMeeting(['me@firm.ru', 'anna@firm.ru']) });
    expect(text()).toContain('Сохранить и разослать');
    target.querySelector<HTMLButtonElement>('[aria-label="Убрать anna@firm.ru"]')!.click();
    await settle();
    expect(text()).toContain('Удалённым участникам уйдёт отмена приглашения.');
    expect(text()).toContain('Сохранить и разослать');
  });

  it('stops on an empty title without saving', async () => {
    await show({ start });
    await submit();
    expect(target.querySelector('[role="alert"]')!.textContent).toBe('Как назвать встречу?');
    expect(callsOf('createInvite')).toHaveLength(0);
    expect(closed).toBe(0);
  });

  it('saves changes to an own meeting through update_invite, filled from the stored meeting', async () => {
    const edit = ownMeeting(['me@firm.ru', 'anna@firm.ru']);
    const stored = ownMeeting(['me@firm.ru', 'anna@firm.ru']);
    stored.event.summary = 'Сохранённое';
    clearBed({ updateInvite: () => 'u', eventGet: () => stored, eventFiles: () => [{ id: 'f1', name: 'план.pdf', size: 100 }], contactSuggest: () => [] });
    await show({ edit });
    expect(target.querySelector<HTMLInputElement>('[aria-label="Название"]')!.value).toBe('Сохранённое');
    expect(target.querySelector('form')!.textContent).toContain('Отправить участникам изменения (1)');
    type('Название', 'Новое');
    await submit();
    const [args] = callsOf('updateInvite').at(-1)!.args as Record<string, unknown>[];
    expect(args).toMatchObject({ accountId: 'a1', uid: 'old-1@firm.ru', title: 'Новое', start: s0, end: s0 + 1800,
      attendees: ['anna@firm.ru'], send: true, keepFileIds: ['f1'], files: [] });
    expect(callsOf('createInvite')).toHaveLength(0);
  });

  it('does not save an edited meeting whose files could not be listed, so none are dropped', async () => {
    const edit = ownMeeting([]);
    clearBed({ updateInvite: () => 'u', eventGet: () => null, contactSuggest: () => [], eventFiles: () => { throw new Error('Error: нет связи'); } });
    await show({ edit });
    await submit();
    expect(target.querySelector('[role="alert"]')!.textContent).toBe('Не удалось загрузить вложения: нет связи. Повторно откройте встречу.');
    expect(callsOf('updateInvite')).toHaveLength(0);
  });
});
