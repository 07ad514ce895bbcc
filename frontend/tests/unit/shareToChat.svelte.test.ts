// @vitest-environment jsdom
// A letter shared into a chat with a stand-in back end: the dialog offers the rooms that
// are not invitations, sends the card with the note into the picked one, and on a refusal
// keeps the dialog open with the back end's words.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { callsOf, clearBed } from './standInClient';

import ShareToChat from '../../mail/ShareToChat.svelte';
import type { MailCard } from '../../mail/mailFlow';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 6; i++) await tick(); flushSync(); };
const card: MailCard = { subject: 'Смета', from: 'Белов', date: 1_700_000_000, snippet: 'Смета во вложении.', messageId: '<m1@firm.ru>' };
const rooms = [
  { accountId: 'a1', roomId: '!old', name: 'Стройка', isDm: false, members: [], lastTs: 1 },
  { accountId: 'a1', roomId: '!new', name: 'Анна', isDm: true, peerEmail: 'anna@firm.ru', lastTs: 9 },
  { accountId: 'a1', roomId: '!inv', name: 'Приглашение', invite: true, lastTs: 20 },
];

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let closed = 0;
let sharedTo: string | null = null;

beforeEach(async () => {
  target = newTarget();
  closed = 0;
  sharedTo = null;
});
afterEach(() => { shown = takeDown(target, shown); });

async function open(sendMail: () => unknown) {
  clearBed({ 'chat.rooms': () => rooms, 'chat.sendMail': sendMail });
  shown = mount(ShareToChat, { target, props: { card, onclose: () => closed++, onshared: (room: string) => (sharedTo = room) } });
  await settle();
}
const picks = () => [...target.querySelectorAll('.pick')].map((b) => b.textContent?.trim());
const press = (text: string) => ([...target.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement).click();

describe('sharing a letter into a chat', () => {
  it('sends the card with the note into the picked room, newest rooms first and no invitations', async () => {
    await open(() => ({ eventId: '$1' }));
    expect(picks()).toEqual(['Анна anna@firm.ru', 'Стройка группа · 0 участников']);
    (target.querySelector('.pick') as HTMLButtonElement).click();
    await settle();
    const note = target.querySelector('textarea') as HTMLTextAreaElement;
    note.value = '  Посмотрите, пожалуйста ';
    note.dispatchEvent(new Event('input'));
    press('Отправить');
    await settle();
    expect(callsOf('chat.sendMail').map((c) => c.args)).toEqual([['a1', '!new', card, 'Посмотрите, пожалуйста']]);
    expect(sharedTo).toBe('Анна');
  });
  it('a refusal stays in the dialog with the back end\'s words', async () => {
    await open(() => { throw new Error('Error: чат недоступен'); });
    (target.querySelector('.pick') as HTMLButtonElement).click();
    await settle();
    press('Отправить');
    await settle();
    expect(target.querySelector('[role="alert"]')?.textContent).toBe('чат недоступен');
    expect(sharedTo).toBeNull();
    press('Не отправлять');
    expect(closed).toBe(1);
  });
});
