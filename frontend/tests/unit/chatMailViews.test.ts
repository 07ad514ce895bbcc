// Where the mail views meet the organisation's chats: the chats a letter's recipients
// bring to the chat copy, delivering the copy with its report, the card of a letter
// shared into a room, and the room rules the pickers share.

import { describe, expect, it } from 'vitest';
import { pickableRooms, roomDescription, type ChatBox, type ChatRoom } from '../../client/chatRooms';
import { deliverCopy, recipientTargets, type CopySender, type CopyTarget } from '../../writing/chatCopy';
import { shareCard, type Letter } from '../../mail/mailFlow';

const dm = (email: string, extra: Partial<ChatRoom> = {}): ChatRoom =>
  ({ accountId: 'me@corp.ru', roomId: '!' + email, name: 'Чат ' + email, isDm: true, peerEmail: email, ...extra });
const boxes: ChatBox[] = [
  { accountId: 'me@corp.ru', state: 'online', internalDomains: ['corp.ru', 'branch.corp.ru'] },
  { accountId: 'old@gone.ru', state: 'offline', internalDomains: ['gone.ru'] },
];

describe('chats the recipients bring to the chat copy', () => {
  const rooms = [dm('anna@corp.ru'), dm('petr@out.ru', { invite: true }), { ...dm('group'), isDm: false, peerEmail: null, roomId: '!g' }];
  it.each([
    ['a one-to-one room, labelled with the recipient\'s name', 'Анна <ANNA@corp.ru>',
      [{ key: 'chat:anna@corp.ru', kind: 'dm', label: 'Анна', accountId: 'me@corp.ru', roomId: '!anna@corp.ru', email: 'anna@corp.ru' }]],
    ['a colleague without a room gets a new one through the mailbox of that organisation', 'ivan@Branch.corp.ru',
      [{ key: 'chat:ivan@branch.corp.ru', kind: 'dm', label: 'ivan@Branch.corp.ru', accountId: 'me@corp.ru', email: 'ivan@Branch.corp.ru' }]],
    ['an outside address without a room, or only an invitation, brings nothing', 'x@elsewhere.ru, petr@out.ru', []],
    ['a mailbox whose chats are only lost for the moment opens no new room', 'boss@gone.ru', []],
  ])('%s', (_, to, expected) => {
    expect(recipientTargets(parseAll(to), rooms, boxes, [], new Set())).toEqual(expected);
  });
  it('adds neither a key the user removed nor one already chosen', () => {
    const chosen: CopyTarget[] = [{ key: 'chat:ivan@corp.ru', kind: 'dm', label: 'Иван', email: 'ivan@corp.ru' }];
    const got = recipientTargets(parseAll('anna@corp.ru, ivan@corp.ru'), rooms, boxes, chosen, new Set(['chat:anna@corp.ru']));
    expect(got).toEqual(chosen);
  });
});

function parseAll(text: string) {
  return text.split(',').map((t) => t.trim()).filter(Boolean).map((t) => {
    const m = /^(.*)<(.+)>$/.exec(t);
    return m ? { name: m[1].trim(), email: m[2] } : { name: '', email: t };
  });
}

describe('delivering the chat copy', () => {
  function sender(failRoom = '') {
    const log: string[] = [];
    const via: CopySender = {
      tgSend: async (chatId, text) => { log.push('tg ' + chatId + ' ' + text); },
      openDm: async (email, accountId) => { log.push('open ' + email + ' ' + accountId); return { accountId: 'me@corp.ru', roomId: '!new', missing: [] }; },
      send: async (accountId, roomId, text) => {
        if (roomId === failRoom) throw new Error('Error: чат недоступен');
        log.push('send ' + accountId + ' ' + roomId + ' ' + text);
      },
    };
    return { via, log };
  }
  const targets: CopyTarget[] = [
    { key: 'room:a|!g', kind: 'room', label: 'Стройка', accountId: 'me@corp.ru', roomId: '!g' },
    { key: 'chat:ivan@corp.ru', kind: 'dm', label: 'Иван', accountId: 'me@corp.ru', email: 'ivan@corp.ru' },
    { key: 'tg:7', kind: 'tg', label: 'Прораб', chatId: 7 },
  ];
  it('opens a one-to-one room for a person first and reports every target', async () => {
    const { via, log } = sender();
    expect(await deliverCopy(targets, 'Смета готова', via)).toBe('также: Ворна · Стройка, Ворна · Иван, Telegram · Прораб');
    expect(log).toEqual(['send me@corp.ru !g Смета готова', 'open ivan@corp.ru me@corp.ru', 'send me@corp.ru !new Смета готова', 'tg 7 Смета готова']);
  });
  it('a failing target is reported and does not stop the others', async () => {
    const { via, log } = sender('!g');
    expect(await deliverCopy(targets.slice(0, 2), 'Текст', via)).toBe('также: Ворна · Иван · не ушло: Ворна · Стройка');
    expect(log.at(-1)).toBe('send me@corp.ru !new Текст');
  });
});

describe('a letter shared into a chat', () => {
  const letter = (over: Partial<Letter>): Letter => ({
    id: 1, accountId: 'me@corp.ru', messageId: '<m1@corp.ru>', subject: 'Смета', fromName: '', fromAddr: 'anna@corp.ru', to: '', cc: '', date: 1_700_000_000,
    seen: true, snippet: 'Коротко', bodyHtml: null, bodyText: null, fullLoaded: false, attachments: [], alerts: [], ...over,
  });
  it('carries the sender, the date, the message id and the text with white space collapsed, at most 280 characters', () => {
    const card = shareCard(letter({ fromName: 'Анна', bodyText: 'Добрый день,\n\n  смета   во вложении. ' + 'а'.repeat(400) }));
    expect(card).toMatchObject({ subject: 'Смета', from: 'Анна', date: 1_700_000_000, messageId: '<m1@corp.ru>' });
    expect(card.snippet.startsWith('Добрый день, смета во вложении. ааа')).toBe(true);
    expect(card.snippet).toHaveLength(280);
  });
  it('falls back to the address and the snippet when the letter is not loaded', () => {
    expect(shareCard(letter({}))).toMatchObject({ from: 'anna@corp.ru', snippet: 'Коротко' });
  });
});

describe('rooms in pickers', () => {
  const member = (name: string, email: string) => ({ id: '@x:s', name, email });
  const rooms: ChatRoom[] = [
    { accountId: 'a', roomId: '!1', name: 'Стройка', members: [member('Пётр Ёлкин', 'petr@corp.ru'), member('Я', 'me@corp.ru')], lastTs: 10 },
    { accountId: 'a', roomId: '!2', name: 'Анна', isDm: true, peerEmail: 'anna@corp.ru', lastTs: 30 },
    { accountId: 'a', roomId: '!3', name: 'Приглашение', invite: true, lastTs: 50 },
    { accountId: 'a', roomId: '!4', name: 'Партнёры', external: true, members: [], lastTs: 20 },
  ];
  it.each([
    ['', ['!2', '!4', '!1']],
    ['ЕЛКИН', ['!1']],
    ['anna@', ['!2']],
    ['партнер', ['!4']],
  ])('search %j finds the rooms newest first, invitations left out', (search, ids) => {
    expect(pickableRooms(rooms, search).map((r) => r.roomId)).toEqual(ids);
  });
  it.each([
    [rooms[0], 'группа · 2 участников'], [rooms[1], 'anna@corp.ru'], [rooms[3], 'внешний · группа · 0 участников'],
    [{ ...rooms[1], peerEmail: null }, 'личный чат'],
  ])('describes %#', (room, text) => expect(roomDescription(room)).toBe(text));
});
