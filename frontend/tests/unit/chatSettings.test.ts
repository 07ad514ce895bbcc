// The words and checks of the chat and server settings: a mailbox's state word and line,
// the identity card and the linking question, the login code, the server address as it
// may be saved and the lines of a server check.

import { describe, expect, it } from 'vitest';
import {
  codeLetterLine, identityCard, isLoginCode, linkQuestion, mailboxServerLine, serverAddress, serverAnswers, serverSilent,
  stateLine, stateWord, type ChatStatus,
} from '../../settings/chatSettings';

const status = (over: Partial<ChatStatus>): ChatStatus => ({
  accountId: 'a1', email: 'ivan@romashka.ru', state: 'off', org: '', server: '', error: '', note: '',
  awaitingCode: false, codeManual: false, ...over,
});

describe('mailbox chat state', () => {
  it.each([
    [{ state: 'online', org: 'Ромашка', server: 'chat.romashka.ru' }, 'на связи', 'пространство «Ромашка» · chat.romashka.ru'],
    [{ state: 'offline', org: 'personal', server: 'vorna.ru' }, 'нет связи — повторяю', 'личный ящик · vorna.ru'],
    [{ state: 'connecting', note: 'жду письмо с кодом' }, 'подключаюсь…', 'жду письмо с кодом'],
    [{ state: 'connecting' }, 'подключаюсь…', 'подключаюсь…'],
    [{ state: 'connecting', awaitingCode: true, codeManual: true }, 'ждёт код', 'подключаюсь…'],
    [{ state: 'relogin', error: 'код не пришёл' }, 'не подключились', 'код не пришёл'],
    [{ state: 'off' }, 'отключены', 'отключены'],
    [{ state: 'none' }, 'чатов нет', 'чатов нет'],
  ])('%o', (over, word, line) => {
    expect(stateWord(status(over))).toBe(word);
    expect(stateLine(status(over))).toBe(line);
  });
});

describe('identity card', () => {
  it('names linked addresses as one person and lists the rest', () => {
    const card = identityCard({ linked: ['a@x.ru', 'b@y.ru'], others: ['c@z.ru'], split: false });
    expect(card.title).toBe('Один человек: a@x.ru + b@y.ru');
    expect(card.unlinked).toBe('Не связаны: c@z.ru');
    expect([card.split, card.link, card.join]).toEqual([true, true, false]);
  });

  it.each([
    [{ linked: ['a@x.ru'], others: ['b@y.ru'], split: true }, 'Вы разделили ящики — для коллег это разные люди', 'join'],
    [{ linked: [], others: ['a@x.ru', 'b@y.ru'], split: false }, 'Ящики разных организаций (или «Персональное») сами не связываются — коллеги видят только адрес своей организации', 'link'],
    [{ linked: ['a@x.ru'], others: [], split: false }, 'Связать не удалось — ящики на разных серверах', ''],
  ])('separate people: %o', (id, reason, button) => {
    const card = identityCard(id);
    expect(card.title).toBe('Ящики — разные люди');
    expect(card.reason).toBe(reason);
    expect(card.join).toBe(button === 'join');
    expect(card.link).toBe(button === 'link');
  });

  it('asks before linking, saying which addresses each organisation will newly see', () => {
    const q = linkQuestion({ linked: [], others: ['a@x.ru', 'b@y.ru', 'c@mail.ru'], split: false }, [
      status({ email: 'a@x.ru', org: 'Икс' }), status({ email: 'b@y.ru', org: 'Игрек' }),
    ]);
    expect(q).toContain('Связать a@x.ru, b@y.ru, c@mail.ru в одного человека?');
    expect(q).toContain('(«Икс»: b@y.ru, c@mail.ru; «Игрек»: a@x.ru, c@mail.ru; «без организации»: a@x.ru, b@y.ru)');
  });
});

describe('login code', () => {
  it.each([['123456', true], [' 123456 ', true], ['12345', false], ['1234567', false], ['12a456', false]])('%s', (code, ok) => {
    expect(isLoginCode(code)).toBe(ok);
  });

  it('points to the letter, and to the spam folder when the code is typed by hand', () => {
    expect(codeLetterLine(status({ codeFrom: 'noreply@vorna.ru', codeManual: true }))).toBe(
      'Письмо от noreply@vorna.ru на ivan@romashka.ru, тема «Код входа в чаты Ворна: …». Проверьте «Спам» и другие папки этого ящика.');
    expect(codeLetterLine(status({}))).toMatch(/^Письмо на ivan@romashka.ru, .* Обычно приложение находит его само/);
  });
});

describe('server address', () => {
  it.each([
    [' https://vorna.romashka.ru/ ', { address: 'https://vorna.romashka.ru' }],
    ['http://127.0.0.1:8443//', { address: 'http://127.0.0.1:8443' }],
    ['vorna.romashka.ru', { error: 'адрес начинается с https://' }],
    ['https://', { error: 'адрес начинается с https://' }],
    ['ftp://vorna.ru', { error: 'адрес начинается с https://' }],
  ])('%s', (typed, result) => {
    expect(serverAddress(typed)).toEqual(result);
  });

  it('reports the check and drops a leading "Error:" from a failure', () => {
    expect(serverAnswers({ serverName: 'Ромашка', ms: 42, dev: false })).toBe('Сервер отвечает · Ромашка · 42 мс');
    expect(serverSilent(new Error('Error: нет ответа'))).toBe('Сервер не отвечает: нет ответа');
  });

  it.each([
    [{ connected: true, service: 'https://vorna.ru', org: 'Ромашка' }, 'ivan@romashka.ru — https://vorna.ru · Ромашка'],
    [{ connected: true, service: 'https://vorna.ru', org: '' }, 'ivan@romashka.ru — https://vorna.ru · организация'],
    [undefined, 'ivan@romashka.ru — не подключён к серверу «Ворны»'],
  ])('mailbox server line %o', (org, line) => {
    expect(mailboxServerLine('ivan@romashka.ru', org)).toBe(line);
  });
});
