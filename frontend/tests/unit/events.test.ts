// Timing rules of the event reactions, the shared dialog and the small text helpers.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reloadThrottle, semanticNote, typingLine } from '../../client/events';
import { answerDialog, confirmDialog, promptDialog } from '../../client/dialogs';
import { folderOfKey, folderTitle, sharedAddressOfKey, sharedKey, storedInRole } from '../../client/folders';

describe('letter list reload throttle', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('folds ten mail-updated events within 200 ms of the list loading into one reload', async () => {
    let reloads = 0;
    const request = reloadThrottle(() => reloads++);
    for (let i = 0; i < 10; i++) {
      request();
      await vi.advanceTimersByTimeAsync(20);
    }
    await vi.advanceTimersByTimeAsync(1000);
    expect(reloads).toBe(1);
  });

  it('keeps reloads a second apart, but never waits less than 80 ms', async () => {
    const at: number[] = [];
    const start = Date.now();
    const request = reloadThrottle(() => at.push(Date.now()));
    request();
    await vi.advanceTimersByTimeAsync(1100);
    request();
    await vi.advanceTimersByTimeAsync(3000);
    request();
    await vi.advanceTimersByTimeAsync(100);
    expect(at.map((t) => t - start)).toEqual([1000, 2000, 4180]);
  });
});

describe('shared dialog', () => {
  it('answers a confirmation true only when confirmed, a prompt its text or null', async () => {
    const yes = confirmDialog('Удалить?');
    answerDialog(true);
    const no = confirmDialog('Удалить?');
    answerDialog('да');
    const typed = promptDialog('Имя:');
    answerDialog('Папка');
    const cancelled = promptDialog('Имя:');
    answerDialog(false);
    expect([await yes, await no, await typed, await cancelled]).toEqual([true, false, 'Папка', null]);
  });
});

describe('texts', () => {
  it.each([
    [['Мария Кравец'], 'Мария печатает…'],
    [['Мария Кравец', 'Игорь Белов'], 'Мария и Игорь печатают…'],
    [['Мария', 'Игорь', 'Ольга'], 'Мария и ещё 2 печатают…'],
  ])('typing line for %j', (names, want) => expect(typingLine(names)).toBe(want));

  it.each([
    [{ phase: 'download', done: 5 * 1_048_576, total: 120 * 1_048_576 }, 'Скачиваю модель поиска: 5 МБ из 120 МБ'],
    [{ phase: 'index', done: 3, total: 10 }, 'Индекс по смыслу: 3 из 10'],
    [{ phase: 'index', done: 10, total: 10 }, ''],
    [{ phase: 'ready' }, 'Модель поиска готова, индексирую почту…'],
    [null, ''],
  ])('semantic note for %j', (p, want) => expect(semanticNote(p)).toBe(want));

  it.each([
    ['', 'inbox', null, 'Входящие'],
    ['shared:help@x.ru', 'inbox', 'help@x.ru', 'Входящие'],
    ['shared:help@x.ru:f:Счета', 'f:Счета', 'help@x.ru', 'Счета'],
    ['f:Работа/Отчёты', 'f:Работа/Отчёты', null, 'Отчёты'],
  ])('folder key %s', (key, folder, address, title) => {
    expect(folderOfKey(key)).toBe(folder);
    expect(sharedAddressOfKey(key)).toBe(address);
    expect(folderTitle(folderOfKey(key))).toBe(title);
  });

  it('sums the letters kept in trash and junk over the mailboxes as folder_stats lists them', () => {
    const work = [{ role: 'inbox', name: 'INBOX', stored: 40, remote: 41 }, { role: 'trash', name: 'Trash', stored: 3, remote: 3 },
      { role: 'junk', name: 'Spam', stored: 2, remote: 9 }, { role: 'shared:help@x.ru:trash', name: 'help/Trash', stored: 7, remote: 7 }];
    const home = [{ role: 'trash', name: 'Удалённые', stored: 5, remote: 5 }];
    expect([storedInRole([work, home], 'trash'), storedInRole([work, home], 'junk')]).toEqual([8, 2]);
    expect(storedInRole([null, { trash: 4 }], 'trash')).toBe(0);
  });

  it('builds shared keys without a folder part for the inbox', () => {
    expect(sharedKey('a@x.ru')).toBe('shared:a@x.ru');
    expect(sharedKey('a@x.ru', 'f:Счета')).toBe('shared:a@x.ru:f:Счета');
  });
});

import { keepInside } from '../../shell/contextMenu';

describe('context menu placement', () => {
  it.each([
    [{ x: 1250, y: 100 }, { x: 1080, y: 100 }],
    [{ x: 2, y: 790 }, { x: 8, y: 612 }],
    [{ x: 300, y: 300 }, { x: 300, y: 300 }],
  ])('a menu opened at %j sits at %j', (at, want) => expect(keepInside(at.x, at.y, 212, 200, 1300, 820)).toEqual(want));
});
