// @vitest-environment jsdom
// The calendar settings mounted with a stand-in back end: a mailbox connects with its
// password (the address only when another server is ticked) or shows why it did not;
// a linked mailbox lists its calendars, whose choices send the flags the back end keeps;
// syncing says how many events came; disconnecting asks first. The busy-times card and
// the calendar view's «Подключить календарь» leading here are checked at the end.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';
import { get } from 'svelte/store';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import CalendarSettings from '../../settings/CalendarSettings.svelte';
import BusySharingCard from '../../settings/BusySharingCard.svelte';
import CalendarView from '../../calendar/CalendarView.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import type { CalendarLink } from '../../settings/calendarLinks';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };

const mailbox = (id: string, provider: string, email: string) => ({ id, provider, email, label: '' });
const work = mailbox('a1', 'custom', 'anna@romashka.ru');
const linked = (): CalendarLink => ({
  accountId: 'a1', lastSync: 0, status: '',
  calendars: [
    { href: '/cal/anna/work/', name: 'Работа', color: '#3366ff', enabled: true, isDefault: true },
    { href: '/cal/anna/home/', name: 'Дом', color: '', enabled: true, isDefault: false },
    { href: '/cal/anna/old/', name: 'Архив', color: '', enabled: false, isDefault: false },
  ],
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let links: CalendarLink[] = [];

async function show(accounts = [work]) {
  shown = mount(CalendarSettings, { target, props: { accounts } });
  await settle();
}
const card = () => target.querySelector<HTMLElement>('article[data-account="a1"]')!;
const button = (text: string) => [...target.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text)!;
const row = (name: string) => [...card().querySelectorAll<HTMLTableRowElement>('tbody tr')].find((r) => r.textContent!.includes(name))!;
function type(input: HTMLInputElement, value: string) {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
function press(input: HTMLInputElement) {
  input.click();
  flushSync();
}

beforeEach(() => {
  links = [];
  clearBed({
    caldavLinks: () => links,
    'chat.status': () => [],
    caldavConnect: () => { links = [linked()]; return linked(); },
    caldavSetCalendar: () => null,
    caldavSyncNow: () => 7,
    caldavDisconnect: () => { links = []; return null; },
    openLink: () => null,
  });
  target = newTarget();
});
afterEach(() => {
  if (get(dialogRequest)) answerDialog(false);
  shown = takeDown(target, shown);
});

describe('connecting a mailbox', () => {
  it('sends the password alone, or with the address once another server is ticked, and shows the link', async () => {
    await show();
    const password = card().querySelector<HTMLInputElement>('input[type=password]')!;
    expect(button('Подключить календарь').disabled).toBe(true);
    type(password, '   ');
    expect(button('Подключить календарь').disabled).toBe(true);

    type(password, 'abcd efgh');
    press([...card().querySelectorAll<HTMLInputElement>('input[type=checkbox]')][0]);
    type(card().querySelector<HTMLInputElement>('input[type=url]')!, ' https://dav.romashka.ru/ ');
    button('Подключить календарь').click();
    await settle();
    expect(callsOf('caldavConnect').at(-1)!.args).toEqual(['a1', 'abcd efgh', 'https://dav.romashka.ru/']);
    expect(card().textContent).toContain('подключён · синхр. ещё не было');
    expect(card().querySelectorAll('tbody tr')).toHaveLength(3);
  });

  it('sends no address without the tick, and a refusal stays in the card with the password kept', async () => {
    bed.handlers.caldavConnect = () => { throw new Error('Error: авторизация: сервер отверг логин или пароль'); };
    await show();
    type(card().querySelector<HTMLInputElement>('input[type=password]')!, 'secret');
    button('Подключить календарь').click();
    await settle();
    expect(callsOf('caldavConnect').at(-1)!.args).toEqual(['a1', 'secret', null]);
    expect(card().querySelector('[role=alert]')!.textContent).toBe('авторизация: сервер отверг логин или пароль');
    expect(card().querySelector<HTMLInputElement>('input[type=password]')!.value).toBe('secret');
    expect(button('Подключить календарь').disabled).toBe(false);
  });

  it('leaves the demo mailbox out, tells Gmail to sign in, and names a Yandex password with its page', async () => {
    await show([mailbox('demo', 'demo', 'demo@example.ru')]);
    expect(target.textContent).toContain('Сначала подключите почтовый ящик.');
    shown = takeDown(target, shown);
    target = newTarget();

    await show([mailbox('g', 'gmail', 'anna@gmail.com'), mailbox('y', 'yandex', 'anna@yandex.ru')]);
    const gmail = target.querySelector<HTMLElement>('article[data-account="g"]')!;
    expect(gmail.textContent).toContain('Календарь Google подключается через вход Google (OAuth)');
    expect(gmail.querySelector('form')).toBeNull();
    const yandex = target.querySelector<HTMLElement>('article[data-account="y"]')!;
    expect(yandex.querySelector('label')!.textContent).toContain('Пароль приложения для календаря');
    expect(yandex.querySelector<HTMLInputElement>('input[type=password]')!.placeholder).toBe('16 символов');
    button('Создать пароль').click();
    await settle();
    expect(callsOf('openLink').at(-1)!.args).toEqual(['https://id.yandex.ru/security/app-passwords']);
  });
});

describe('a linked mailbox', () => {
  it('sends the calendar choices with the flags the back end keeps', async () => {
    links = [linked()];
    await show();
    const radio = (name: string) => row(name).querySelector<HTMLInputElement>('input[type=radio]')!;
    const box = (name: string) => row(name).querySelector<HTMLInputElement>('input[type=checkbox]')!;
    expect(radio('Архив').disabled).toBe(true);

    box('Работа').click();
    await settle();
    expect(callsOf('caldavSetCalendar').at(-1)!.args).toEqual(['a1', '/cal/anna/work/', false, true]);
    box('Архив').click();
    await settle();
    expect(callsOf('caldavSetCalendar').at(-1)!.args).toEqual(['a1', '/cal/anna/old/', true, false]);
    radio('Дом').click();
    await settle();
    expect(callsOf('caldavSetCalendar').at(-1)!.args).toEqual(['a1', '/cal/anna/home/', true, true]);
    // The stand-in stores nothing, so the choices show as they were.
    expect(radio('Работа').checked).toBe(true);
    expect(radio('Дом').checked).toBe(false);
    expect(box('Работа').checked).toBe(true);
    expect(callsOf('caldavLinks').length).toBeGreaterThanOrEqual(4);
  });

  it.each([
    ['временно нет связи с календарём — повторю автоматически (timeout)', 'warn'],
    ['авторизация: неверный пароль', 'error'],
  ])('shows the status «%s» as %s', async (status, tone) => {
    links = [{ ...linked(), status }];
    await show();
    const line = card().querySelector('[role=status]')!;
    expect(line.textContent).toBe(status);
    expect(line.className).toContain(tone);
  });

  it('syncs now and says how many events came', async () => {
    links = [linked()];
    await show();
    button('Синхронизировать сейчас').click();
    await settle();
    expect(callsOf('caldavSyncNow')).toHaveLength(1);
    expect(card().textContent).toContain('Готово: событий с сервера — 7.');
  });

  it('asks before disconnecting, and disconnects only on yes', async () => {
    links = [linked()];
    await show();
    button('Отключить').click();
    await settle();
    const asked = get(dialogRequest)!;
    expect(asked.message).toBe('Отключить календарь от anna@romashka.ru? Встречи, пришедшие только из календаря, уберутся; письма, свои встречи и задачи останутся.');
    expect([asked.ok, asked.danger]).toEqual(['Отключить', true]);
    answerDialog(false);
    await settle();
    expect(callsOf('caldavDisconnect')).toHaveLength(0);

    button('Отключить').click();
    await settle();
    answerDialog(true);
    await settle();
    expect(callsOf('caldavDisconnect').at(-1)!.args).toEqual(['a1']);
    expect(card().querySelector('form')).not.toBeNull();
  });
});

describe('busy times for colleagues', () => {
  it('shows sharing on until answered, hides the detail when off, and sends each change', async () => {
    let answer: (v: boolean) => void = () => {};
    clearBed({
      busySharing: () => new Promise<boolean>((r) => (answer = r)), busyDetail: () => 'busy',
      setBusySharing: () => null, setBusyDetail: () => { throw new Error('Command busy_detail_set not found'); },
    });
    shown = mount(BusySharingCard, { target });
    await settle();
    const radios = () => [...target.querySelectorAll<HTMLInputElement>('input[type=radio]')];
    expect(target.querySelector<HTMLInputElement>('input[type=checkbox]')!.checked).toBe(true);
    expect(radios().map((r) => r.checked)).toEqual([false, true]);

    radios()[0].click();
    await settle();
    expect(callsOf('setBusyDetail').at(-1)!.args).toEqual(['titles']);
    answer(false);
    await settle();
    expect(target.querySelector<HTMLInputElement>('input[type=checkbox]')!.checked).toBe(false);
    expect(radios()).toHaveLength(0);
    target.querySelector<HTMLInputElement>('input[type=checkbox]')!.click();
    await settle();
    expect(callsOf('setBusySharing').at(-1)!.args).toEqual([true]);
    expect(radios()).toHaveLength(2);
  });
});

describe('the calendar view without a link', () => {
  it('opens these settings from «Подключить календарь»', async () => {
    clearBed({ calendarRefresh: () => false, ownerInfo: () => ({ addrs: [] }), caldavLinks: () => [], eventsBetween: () => [] });
    const asked: unknown[] = [];
    const heard = (e: Event) => asked.push((e as CustomEvent).detail);
    window.addEventListener('vrk-open-settings', heard);
    try {
      shown = mount(CalendarView, { target, props: { accounts: [{ id: 'a1', email: 'anna@romashka.ru' }], onopenmessage: () => {} } });
      await settle();
      button('Подключить календарь').click();
      expect(asked).toEqual(['calendars']);
    } finally {
      window.removeEventListener('vrk-open-settings', heard);
    }
  });
});
