// The mailbox settings' words and the hidden-settings click rhythm.

import { describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { defaultMailText, folderFacts, organisationLine } from '../../settings/mailboxLines';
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
