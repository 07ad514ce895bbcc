// @vitest-environment jsdom
// The main window's root mounted with a stand-in back end: what it asks at start, the
// unread badge over chats and Telegram, and the chat pings, driven by back-end events.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';
import { localBus } from '../../client/demo/bus';

import AppRoot from '../../shell/AppRoot.svelte';
import { newTarget, takeDown } from './viewHost';

globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
const settle = async () => { for (let i = 0; i < 10; i++) await tick(); flushSync(); };

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
async function showRoot(handlers: Record<string, (...args: any[]) => unknown> = {}) {
  // The real client's calendar pull never fails; the stand-in answers it as that one does.
  clearBed({ accounts: () => [], 'chat.status': () => [], 'chat.unread': () => 0, 'tg.status': () => ({ state: 'off' }), calendarRefresh: () => false,
    ...handlers });
  shown = mount(AppRoot, { target });
  await settle();
}
const pings = () => [...target.querySelectorAll('[role="alert"]')].map((p) => p.textContent!.replace(/\s+/g, ' ').trim());

beforeEach(() => {
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('start', () => {
  it('loads the model mode once, before any view asks for it', async () => {
    await showRoot({ modelsMode: () => ({ local: false, boxes: [] }) });
    expect(callsOf('modelsMode')).toHaveLength(1);
  });
});

describe('the application menu', () => {
  it.each([
    ['go-calendar', 'Календарь'],
    ['go-', 'Входящие'],
    ['frobnicate', 'Входящие'],
  ])('%s leaves %s shown', async (id, shownSection) => {
    await showRoot();
    localBus.emit('menu', id);
    await settle();
    expect(target.querySelector('[aria-current="page"]')?.getAttribute('aria-label')).toBe(shownSection);
  });
});

describe('the unread badge', () => {
  it('sums chat and Telegram unread, leaving muted and hidden Telegram chats out', async () => {
    await showRoot({
      'chat.unread': () => 3,
      'chat.setBadge': () => null,
      'tg.status': () => ({ state: 'online', me: { id: 1 } }),
      'tg.chats': () => [{ unread: 2 }, { unread: 4, muted: true }, { unread: 5, hidden: true }, {}],
    });
    expect(callsOf('tg.chats').at(-1)!.args).toEqual([true]);
    expect(callsOf('chat.setBadge').at(-1)!.args).toEqual([5]);
  });

  it('counts no Telegram chats while Telegram is not connected', async () => {
    await showRoot({
      'chat.unread': () => 3,
      'chat.setBadge': () => null,
      'tg.status': () => ({ state: 'connecting' }),
      'tg.chats': () => [{ unread: 2 }],
    });
    expect(callsOf('tg.chats')).toHaveLength(0);
    expect(callsOf('chat.setBadge').at(-1)!.args).toEqual([3]);
  });
});

describe('chat pings', () => {
  it('a second ping replaces the first; none shows while the chats section is open', async () => {
    await showRoot();
    localBus.emit('chat-message', { accountId: 'a', roomId: 'r1', title: 'Иван', text: 'Привет' });
    localBus.emit('chat-message', { accountId: 'a', roomId: 'r2', title: 'Анна', text: 'Созвон?' });
    await settle();
    expect(pings()).toEqual([expect.stringContaining('Новое сообщение в чате Анна Созвон?')]);

    target.querySelector<HTMLButtonElement>('[role="alert"] button')!.click();
    localBus.emit('menu', 'go-chats');
    localBus.emit('chat-message', { accountId: 'a', roomId: 'r1', title: 'Иван', text: 'Ещё' });
    await settle();
    expect(pings()).toEqual([]);
  });
});

describe('a room to join', () => {
  it('a meeting link or an answered call opens the chats section', async () => {
    await showRoot();
    window.dispatchEvent(new CustomEvent('vrk-join', { detail: { accountId: 'a', roomId: '!m' } }));
    await settle();
    expect(target.querySelector('[aria-current="page"]')?.getAttribute('aria-label')).toBe('Звонки и чаты');
  });
});

describe('a letter asked for before any mailbox exists', () => {
  it('waits for the mailbox the notice asks for, then opens with its fields', async () => {
    await showRoot();
    window.dispatchEvent(new CustomEvent('vrk-compose', { detail: { to: 'boss@romashka.ru', subject: 'Смета', body: 'Добрый день' } }));
    await settle();
    expect(target.querySelector('[role="status"]')?.textContent).toContain('Подключите ящик — письмо откроется после этого');

    bed.handlers.accounts = () => [{ id: 'a1', provider: 'imap', email: 'me@romashka.ru', label: 'Работа' }];
    localBus.emit('accounts-updated');
    // The writing window's module is loaded ahead, so its first opening needs no real wait.
    await import('../../writing/WritingHost.svelte');
    for (let i = 0; i < 5; i++) await settle();
    expect([...target.querySelectorAll('input')].map((f) => f.value)).toContain('Смета');
    expect(target.querySelector('[aria-label="Убрать boss@romashka.ru"]')).not.toBeNull();
  });
});

describe('the tasks and proposals the views are given', () => {
  const task = (more: Record<string, unknown>) => ({
    id: 1, accountId: 'a1', kind: 'waiting', title: 'Смета', due: 1_700_000_000, who: 'Иван Петров', whoEmail: '', messageId: null, quote: '',
    status: 'open', remindAt: null, position: 0, notifiedAt: null, remindMe: false, remindThem: false, source: 'manual', sourceRef: '',
    sourceTitle: '', sourceMsg: '', originBox: '', ...more,
  });
  const withTasks = (tasks: unknown[]) => ({
    accounts: () => [{ id: 'a1', provider: 'imap', email: 'me@romashka.ru', label: 'Работа' }], tasks: () => tasks, proposals: () => [],
  });
  const nav = async (detail: unknown) => { window.dispatchEvent(new CustomEvent('vrk-nav', { detail })); await settle(); };
  const focusLine = () => target.querySelector('.focus')?.textContent ?? null;

  it('a drill into the tasks keeps its focus until another section is chosen', async () => {
    await showRoot(withTasks([task({})]));
    await nav({ view: 'tasks', focus: 'overdue' });
    expect(focusLine()).toContain('Из «Сегодня»');
    await nav('inbox');
    await nav('tasks');
    expect(focusLine()).toBeNull();
  });

  it('a chat task of a mailbox not connected here says so instead of opening the chats', async () => {
    await showRoot(withTasks([task({ source: 'chat', sourceRef: 'boss@other.ru|!room:srv', sourceTitle: 'Стройка' })]));
    await nav('tasks');
    (target.querySelector('[aria-label="Открыть сообщение в чате"]') as HTMLButtonElement).click();
    await settle();
    expect(target.querySelector('[role="status"]')?.textContent).toContain('Чат из ящика boss@other.ru, а он здесь не подключён');
    expect(target.querySelector('[aria-current="page"]')?.getAttribute('aria-label')).toBe('Задачи');
  });

  it('«Написать ответственному» opens the reminder letter and names a person whose address nobody knows', async () => {
    await showRoot({ ...withTasks([task({})]), search_contacts: () => [], 'call.search_contacts': () => [], 'call.email_for_name': () => null,
      'call.accounts': () => [], signatures: () => [], ownerInfo: () => ({ addrs: [] }) });
    await nav('tasks');
    await import('../../writing/WritingHost.svelte');
    (target.querySelector('[aria-label="Написать ответственному"]') as HTMLButtonElement).click();
    for (let i = 0; i < 5; i++) await settle();
    expect(target.querySelector('[role="status"]')?.textContent).toContain('Адрес «Иван Петров» не найден в контактах — впишите его в поле «Кому»');
    expect([...target.querySelectorAll('input')].map((f) => f.value)).toContain('Смета — срок: ' + new Date(1_700_000_000 * 1000)
      .toLocaleDateString('ru-RU', { weekday: 'long', day: 'numeric', month: 'long' }));
  });
});

describe('incoming calls', () => {
  afterEach(() => vi.useRealTimers());
  const card = () => target.querySelector('[role="alertdialog"]');
  const call = { accountId: 'a', roomId: 'r1', callId: 'c1', video: true, title: 'Планёрка' };

  it('ring for 35 seconds at most and leave no card', async () => {
    vi.useFakeTimers();
    await showRoot();
    localBus.emit('chat-call', call);
    await settle();
    expect(card()?.textContent).toContain('Видеозвонок');
    await vi.advanceTimersByTimeAsync(34_000);
    expect(card()).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1_000);
    await settle();
    expect(card()).toBeNull();
  });

  it.each([
    ['a cancel for another room keeps ringing', () => localBus.emit('chat-call-cancel', { roomId: 'r2', callId: 'c1' }), true],
    ['a cancel for another call in the room keeps ringing', () => localBus.emit('chat-call-cancel', { roomId: 'r1', callId: 'c2' }), true],
    ['a cancel for the room without a call id stops it', () => localBus.emit('chat-call-cancel', { roomId: 'r1' }), false],
    ['joining the ringing room stops it', () => window.dispatchEvent(new CustomEvent('vrk-call-room', { detail: 'r1' })), false],
  ])('%s', async (_name, act, ringing) => {
    await showRoot();
    localBus.emit('chat-call', call);
    await settle();
    act();
    await settle();
    expect(card() !== null).toBe(ringing);
  });
});

describe('polling', () => {
  afterEach(() => vi.useRealTimers());
  it('asks the scheduled letters every 30 seconds and leaves the other counts to data changes', async () => {
    vi.useFakeTimers();
    await showRoot({ listScheduled: () => [{ status: 'pending', accountId: 'a' }, { status: 'sent', accountId: 'a' }], drafts: () => [] });
    const before = { scheduled: callsOf('listScheduled').length, drafts: callsOf('drafts').length, persons: callsOf('personsCount').length };
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    expect(callsOf('listScheduled').length - before.scheduled).toBe(2);
    expect(callsOf('drafts').length).toBe(before.drafts);
    expect(callsOf('personsCount').length).toBe(before.persons);
  });
});
