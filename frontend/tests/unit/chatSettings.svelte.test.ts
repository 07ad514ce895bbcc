// @vitest-environment jsdom
// The chat and server settings mounted with a stand-in back end: the server address is
// saved only after its check passes, and trimmed of trailing slashes; each mailbox shows
// its chat state and disconnects only after asking; the identity card waits for two
// signed-in mailboxes; a chat switch the back end refuses flips back.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';
import { get } from 'svelte/store';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { callsOf, clearBed } from './standInClient';

import ChatSettings from '../../settings/ChatSettings.svelte';
import ServerSettings from '../../settings/ServerSettings.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import type { ChatStatus } from '../../settings/chatSettings';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };

const accounts = [
  { id: 'a1', provider: 'custom', email: 'anna@romashka.ru' },
  { id: 'a2', provider: 'yandex', email: 'anna@yandex.ru' },
];
const status = (accountId: string, email: string, state: string, over: Partial<ChatStatus> = {}): ChatStatus => ({
  accountId, email, state, org: '', server: '', error: '', note: '', awaitingCode: false, codeManual: false, ...over,
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let statuses: ChatStatus[] = [];

const button = (text: string) => [...target.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text);
const lines = () => [...target.querySelectorAll('[role=status]')].map((p) => p.textContent);
function type(input: HTMLInputElement, value: string) {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

beforeEach(() => {
  statuses = [];
  clearBed({
    'chat.status': () => statuses,
    'chat.config': () => ({ notify: true, transcribe: false, defaultService: '' }),
    'chat.disconnect': () => null,
    'chat.identity': () => ({ linked: ['anna@romashka.ru', 'anna@yandex.ru'], others: [], split: false }),
    orgStatus: () => [{ accountId: 'a1', connected: true, service: 'https://vorna.romashka.ru', org: 'Ромашка' }],
  });
  target = newTarget();
});
afterEach(() => {
  if (get(dialogRequest)) answerDialog(false);
  shown = takeDown(target, shown);
});

describe('server address', () => {
  const field = () => target.querySelector<HTMLInputElement>('#server-address')!;

  it('refuses an address without a scheme and saves nothing', async () => {
    shown = mount(ServerSettings, { target, props: { accounts } });
    await settle();
    type(field(), 'vorna.romashka.ru');
    button('Сохранить')!.click();
    await settle();
    expect(lines()).toEqual(['адрес начинается с https://']);
    expect(callsOf('chat.checkService')).toEqual([]);
    expect(target.textContent).toContain('anna@romashka.ru — https://vorna.romashka.ru · Ромашка');
    expect(target.textContent).toContain('anna@yandex.ru — не подключён к серверу «Ворны»');
  });

  it('saves only after the check passes, without the trailing slash', async () => {
    let answers = false;
    clearBed({
      'chat.config': () => ({ notify: true, transcribe: false, defaultService: '' }),
      orgStatus: () => [],
      'chat.checkService': () => { if (!answers) throw new Error('Error: нет ответа'); return { serverName: 'Ромашка', ms: 12, dev: false }; },
      'chat.setService': () => null,
    });
    shown = mount(ServerSettings, { target, props: { accounts } });
    await settle();
    type(field(), ' https://vorna.romashka.ru/ ');
    button('Сохранить')!.click();
    await settle();
    expect(lines()).toEqual(['Сервер не отвечает: нет ответа']);
    expect(callsOf('chat.setService')).toEqual([]);

    answers = true;
    button('Сохранить')!.click();
    await settle();
    expect(callsOf('chat.checkService').at(-1)!.args).toEqual(['https://vorna.romashka.ru']);
    expect(callsOf('chat.setService').map((c) => c.args)).toEqual([['https://vorna.romashka.ru']]);
    expect(lines()[0]).toMatch(/^Сохранено\. Ящики подключаются к этому серверу/);
    expect(button('Сохранить')!.disabled).toBe(true);
  });
});

describe('mailbox chats', () => {
  it('shows each state, and disconnects only after asking', async () => {
    statuses = [status('a1', 'anna@romashka.ru', 'online', { org: 'Ромашка', server: 'vorna.romashka.ru' }),
      status('a2', 'anna@yandex.ru', 'none', { error: 'у домена нет сервера «Ворны»' })];
    shown = mount(ChatSettings, { target, props: { accounts, onserver: () => {} } });
    await settle();
    const row = (id: string) => target.querySelector<HTMLElement>(`article[data-account="${id}"]`)!;
    expect(row('a1').textContent).toContain('на связи');
    expect(row('a1').textContent).toContain('пространство «Ромашка» · vorna.romashka.ru');
    expect(row('a2').textContent).toContain('у домена нет сервера «Ворны»');
    expect(row('a2').querySelector('button')!.title).toBe('Проверить ещё раз');

    row('a1').querySelector<HTMLButtonElement>('button[title="Отключить чаты этого ящика"]')!.click();
    await settle();
    expect(get(dialogRequest)!.message).toContain('Отключить чаты ящика anna@romashka.ru на этом устройстве?');
    answerDialog(false);
    await settle();
    expect(callsOf('chat.disconnect')).toEqual([]);
  });

  it('shows the identity card only with two mailboxes signed in', async () => {
    statuses = [status('a1', 'anna@romashka.ru', 'online'), status('a2', 'anna@yandex.ru', 'relogin')];
    shown = mount(ChatSettings, { target, props: { accounts, onserver: () => {} } });
    await settle();
    expect(callsOf('chat.identity')).toEqual([]);
    expect(target.textContent).not.toContain('Один человек');
    takeDown(target, shown);

    statuses = [status('a1', 'anna@romashka.ru', 'online'), status('a2', 'anna@yandex.ru', 'offline')];
    target = newTarget();
    shown = mount(ChatSettings, { target, props: { accounts, onserver: () => {} } });
    await settle();
    expect(target.textContent).toContain('Один человек: anna@romashka.ru + anna@yandex.ru');
  });

  it('flips a switch back when the back end refuses it', async () => {
    shown = mount(ChatSettings, { target, props: { accounts, onserver: () => {} } });
    await settle();
    const notify = target.querySelector<HTMLInputElement>('input[type=checkbox]')!;
    expect(notify.checked).toBe(true);
    notify.click();
    await settle();
    expect(callsOf('chat.setNotify').map((c) => c.args)).toEqual([[false]]);
    expect(notify.checked).toBe(true);
  });
});
