// The mailbox settings' words and the hidden-settings click rhythm.

import { describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { defaultMailText, folderFacts, organisationLine, ownerAddressChips, signatureLine } from '../../settings/mailboxLines';
import { resetEverything, resetQuestion } from '../../settings/deviceReset';
import { hiddenSettings, toggleHiddenSettings } from '../../settings/hiddenSettings';

describe('the organisation line', () => {
  it.each([
    [undefined, 'online', 'Без организации — почта и свои модели · чаты включены'],
    [{ accountId: 'a', connected: false }, 'none', 'Без организации — почта и свои модели'],
    [{ accountId: 'a', connected: true, access: 'space', org: '', models: true, mode: 'strict' }, 'relogin',
      'Организация · подключён к организации · модели организации · строгий режим · чаты: нужен вход'],
    [{ accountId: 'a', connected: true, access: 'space', org: 'Ромашка', models: false, ownModels: true }, undefined,
      'Ромашка · подключён к организации · модели организации не настроены · свои модели разрешены'],
    [{ accountId: 'a', connected: true, access: 'personal', models: true }, 'off', '«Персональное» · модели организации · чаты выключены'],
    [{ accountId: 'a', connected: true, access: 'guest', models: false }, 'offline', 'гость · модели организации не настроены · чаты: нет связи'],
  ])('%j with chats %s', (org, chat, want) => expect(organisationLine(org, chat)).toBe(want));
});

describe('the folder line', () => {
  const folders = [
    { role: 'inbox', name: 'INBOX', stored: 1200 },
    { role: 'sent', name: 'Sent', stored: 3 },
    { role: 'shared-inbox', name: 'support', stored: 9 },
  ];

  it('names roles, keeps server names in titles, leaves shared boxes out and warns of missing trash and archive', () => {
    const facts = folderFacts(folders, false);
    expect(facts.folders).toEqual([
      { text: 'Входящие 1\u00a0200', title: 'На сервере: INBOX' },
      { text: 'Отправленные 3', title: 'На сервере: Sent' },
    ]);
    expect(facts.warnings).toEqual([
      'Корзина на сервере не найдена — удалённые письма будут недоступны. Проверьте настройки ящика.',
      'Папки «Архив» на сервере нет — архивирование вернёт ошибку.',
    ]);
  });

  it('the demo mailbox has no warnings; a folder without a role shows its server name', () => {
    const facts = folderFacts([{ role: '', name: 'Счета', stored: 2 }], true);
    expect(facts.warnings).toEqual([]);
    expect(facts.folders[0].text).toBe('Счета 2');
  });
});

describe('the default mail program', () => {
  it.each([
    [true, '', 'Кордант открывает ссылки «написать письмо» с сайтов и из других программ.'],
    [false, 'thunderbird.desktop', 'Ссылки «написать письмо» (mailto:) с сайтов и из других программ будут открывать новое письмо здесь — сейчас их открывает thunderbird.desktop'],
    [false, 'COM.APPLE.MAIL', 'Ссылки «написать письмо» (mailto:) с сайтов и из других программ будут открывать новое письмо здесь — сейчас их открывает Почта (Apple)'],
    [false, '', 'Ссылки «написать письмо» (mailto:) с сайтов и из других программ будут открывать новое письмо здесь'],
  ])('default %s, current %s', (isDefault, current, want) => expect(defaultMailText(isDefault, current)).toBe(want));
});

describe('hidden settings', () => {
  it('five clicks in rhythm switch them; a slow click starts a new count; a sixth click counts anew', () => {
    const before = get(hiddenSettings);
    const t0 = 1_000_000;
    expect([0, 1000, 2000, 3000].map((d) => toggleHiddenSettings(t0 + d))).toEqual([false, false, false, false]);
    expect(toggleHiddenSettings(t0 + 4000)).toBe(true);
    expect(get(hiddenSettings)).toBe(!before);
    // The sixth click is the first of a new count.
    expect(toggleHiddenSettings(t0 + 4500)).toBe(false);
    // A gap over 1.5 s restarts the count, so five more are needed.
    const t1 = t0 + 10_000;
    expect([0, 1400, 2800, 4200].map((d) => toggleHiddenSettings(t1 + d))).toEqual([false, false, false, false]);
    expect(toggleHiddenSettings(t1 + 6000)).toBe(false);
    // Five clicks exactly 1.5 s apart still count, and switch them back.
    const t2 = t1 + 20_000;
    expect([0, 1500, 3000, 4500, 6000].map((d) => toggleHiddenSettings(t2 + d))).toEqual([false, false, false, false, true]);
    expect(get(hiddenSettings)).toBe(before);
  });
});

describe('the mail owner card', () => {
  it('stars the main address and tags each as a mailbox\'s or an added one', () => {
    const chips = ownerAddressChips({
      addrs: ['ivan@corp.ru', 'ivan@old.ru', 'ivan.p@gmail.com'],
      primary: 'ivan@old.ru',
      accountAddrs: ['ivan@corp.ru', 'ivan.p@gmail.com'],
    });
    expect(chips.map((c) => [c.text, c.tag, c.title])).toEqual([
      ['☆ ivan@corp.ru', 'ящик', 'Сделать основным'],
      ['★ ivan@old.ru', 'доп.', 'Основной адрес'],
      ['☆ ivan.p@gmail.com', 'ящик', 'Сделать основным'],
    ]);
    expect(ownerAddressChips({})).toEqual([]);
  });

  it.each([
    ['Иван Петров\nДиректор\n\n+7 900 000-00-00', 'Подпись: Иван Петров · Директор · +7 900 000-00-00'],
    ['', ''],
    [undefined, ''],
  ])('signature %j', (signature, want) => expect(signatureLine(signature)).toBe(want));
});

describe('starting from scratch', () => {
  const run = async (web: boolean, ticked: boolean, answer: boolean, failure?: Error) => {
    const sent: boolean[] = [];
    const asked: string[] = [];
    let reloaded = 0;
    const error = await resetEverything({
      confirm: async (q) => { asked.push(q); return answer; },
      resetDevice: async (forget) => { sent.push(forget); if (failure) throw failure; return null; },
      reload: () => { reloaded += 1; },
    }, web, ticked);
    return { sent, asked, reloaded, error };
  };

  it('the desktop sends the check box; the web version never forgets the server', async () => {
    expect(await run(false, true, true)).toEqual({ sent: [true], asked: [resetQuestion(false)], reloaded: 1, error: '' });
    expect((await run(false, false, true)).sent).toEqual([false]);
    expect(await run(true, true, true)).toEqual({ sent: [false], asked: [resetQuestion(true)], reloaded: 1, error: '' });
  });

  it('a declined question sends nothing; a failure is shown without "Error: " and the page stays', async () => {
    expect(await run(false, true, false)).toEqual({ sent: [], asked: [resetQuestion(false)], reloaded: 0, error: '' });
    expect(await run(false, false, true, new Error('Error: хранилище: диск заполнен'))).toEqual({
      sent: [false], asked: [resetQuestion(false)], reloaded: 0, error: 'хранилище: диск заполнен',
    });
  });
});
