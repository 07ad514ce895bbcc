// The update machine and the problem report's texts: postponed versions, quiet
// rechecks, the download's events, the "updated" record after a restart, and what the
// dialogs say.

import { describe, expect, it } from 'vitest';
import { cardShown, createUpdater, megabytes, pendingKey, progressLine, releaseLines, rowLabel, laterKey,
  type UpdateDeps } from '../../settings/updateState';
import { answerLines, crashText, crashTitle } from '../../settings/problemReport';

const offer = (version: string) => ({ version, current: '0.82.3', notes: 'Быстрее поиск', date: null });

/** A back end that answers each check with the next of `checks`, and records the calls. */
function fakeDeps(checks: unknown[], running = '0.82.3') {
  const calls: { command: string; args?: Record<string, unknown> }[] = [];
  const handlers: Record<string, (p: unknown) => void> = {};
  const stored = new Map<string, string>();
  let focused = false;
  let install: (() => Promise<unknown>) | null = null;
  const deps: UpdateDeps = {
    call: async (command, args) => {
      calls.push({ command, args });
      if (command === 'app_update_check') {
        const next = checks.shift();
        if (next instanceof Error) throw next;
        return next ?? null;
      }
      if (command === 'app_update_install' && install) return install();
      return null;
    },
    subscribe: async (event, handler) => {
      handlers[event] = handler;
      return () => {};
    },
    runningVersion: async () => running,
    hasFocus: () => focused,
    read: (k) => stored.get(k) ?? null,
    write: (k, v) => void stored.set(k, v),
    remove: (k) => void stored.delete(k),
    now: () => 0,
  };
  return {
    deps, calls, handlers, stored,
    focus: (f: boolean) => (focused = f),
    onInstall: (f: () => Promise<unknown>) => (install = f),
    notices: () => calls.filter((c) => c.command === 'app_update_notice').map((c) => c.args?.version),
  };
}

describe('update notice', () => {
  it('does not offer a postponed version again on automatic checks, but does on a manual one', async () => {
    const back = fakeDeps([offer('0.83.0'), offer('0.83.0'), offer('0.83.0')]);
    const u = createUpdater(back.deps);
    await u.checkUpdate(false);
    expect(u.state().phase).toBe('available');
    expect(cardShown(u.state())).toBe(true);
    expect(back.notices()).toEqual(['0.83.0']);

    u.postponeUpdate();
    expect(back.stored.get(laterKey)).toBe('0.83.0');
    expect(cardShown(u.state())).toBe(false);

    // A new page: the postponed version is read back and not offered by the schedule.
    const again = createUpdater(back.deps);
    await again.checkUpdate(false);
    expect(again.state().phase).toBe('available');
    expect(cardShown(again.state())).toBe(false);
    expect(back.notices()).toEqual(['0.83.0']);

    await again.checkUpdate(true);
    expect(cardShown(again.state())).toBe(true);
    expect(rowLabel(again.state())).toBe('Доступна 0.83.0 — обновить');
  });

  it('rechecks quietly while an update is offered: the same version changes nothing, none hides the card', async () => {
    const back = fakeDeps([offer('0.83.0'), offer('0.83.0'), offer('0.83.1'), null]);
    const u = createUpdater(back.deps);
    await u.checkUpdate(false);
    const shown = u.state();
    await u.checkUpdate(false);
    expect(u.state()).toEqual(shown);
    expect(back.notices()).toEqual(['0.83.0']);
    await u.checkUpdate(false);
    expect(u.state().info?.version).toBe('0.83.1');
    expect(back.notices()).toEqual(['0.83.0', '0.83.1']);
    await u.checkUpdate(false);
    expect(u.state().phase).toBe('none');
    expect(cardShown(u.state())).toBe(false);
  });

  it('notifies nobody while the window has the focus, and shows a manual check’s failure but not an automatic one’s', async () => {
    const back = fakeDeps([offer('0.83.0'), new Error('Error: сервер обновлений не ответил за 30 секунд'),
      new Error('не удалось связаться с сервером обновлений')]);
    back.focus(true);
    const u = createUpdater(back.deps);
    await u.checkUpdate(false);
    expect(back.notices()).toEqual([]);
    u.closeError();
    await u.checkUpdate(true);
    expect(u.state()).toMatchObject({ phase: 'error', err: 'сервер обновлений не ответил за 30 секунд', installErr: false });
    await u.checkUpdate(false);
    expect(u.state().phase).toBe('idle');
  });

  it('follows the download through its events and keeps the event’s error when the install fails', async () => {
    const back = fakeDeps([offer('0.83.0')]);
    const u = createUpdater(back.deps);
    await u.checkUpdate(true);
    const message = 'подпись обновления не сошлась — файл не установлен. Сообщите администратору';
    let seen: unknown[] = [];
    back.onInstall(async () => {
      back.handlers['app-update']({ phase: 'download', got: 5_242_880, total: 157_286_400, error: '' });
      seen = [u.state().phase, progressLine(u.state())];
      back.handlers['app-update']({ phase: 'error', got: 5_242_880, total: 0, error: message });
      throw new Error('Error: ' + message + ' (вызов)');
    });
    await u.installUpdate();
    expect(seen).toEqual(['download', '5.0 из 150 МБ · работать можно дальше']);
    expect(u.state()).toMatchObject({ phase: 'error', err: message, installErr: true });
    expect(cardShown(u.state())).toBe(true);

    back.onInstall(async () => null);
    await u.installUpdate();
    expect(u.state().phase).toBe('ready');
    expect(JSON.parse(back.stored.get(pendingKey)!)).toEqual({ version: '0.83.0', notes: 'Быстрее поиск' });
    expect(rowLabel(u.state())).toBe('Готово — перезапустить');
    u.snooze();
    expect(cardShown(u.state())).toBe(false);
  });

  it('shows the "updated" dialog once after a restart into the pending version; an older start keeps the record', async () => {
    const timers = { after: () => {}, every: () => {} };
    const record = JSON.stringify({ version: '0.83.0', notes: 'Быстрее поиск' });

    const older = fakeDeps([], '0.82.3');
    older.stored.set(pendingKey, record);
    const u1 = createUpdater(older.deps);
    await u1.start(timers);
    expect(u1.state().updated).toBeNull();
    expect(older.stored.get(pendingKey)).toBe(record);

    const updated = fakeDeps([], '0.83.0');
    updated.stored.set(pendingKey, record);
    const u2 = createUpdater(updated.deps);
    await u2.start(timers);
    expect(u2.state().updated).toEqual({ version: '0.83.0', notes: 'Быстрее поиск' });
    expect(updated.stored.has(pendingKey)).toBe(false);

    const newer = fakeDeps([], '0.84.0');
    newer.stored.set(pendingKey, record);
    await createUpdater(newer.deps).start(timers);
    expect(newer.stored.has(pendingKey)).toBe(false);

    const broken = fakeDeps([], '0.83.0');
    broken.stored.set(pendingKey, '{не json');
    await createUpdater(broken.deps).start(timers);
    expect(broken.stored.has(pendingKey)).toBe(false);
  });

  it('lists the release notes and sizes as the card and the dialog show them', () => {
    expect(releaseLines('- Быстрее поиск.\n\n• Тёмная тема\n  Исправлена отправка.  ')).toEqual(
      ['Быстрее поиск', 'Тёмная тема', 'Исправлена отправка']);
    expect(releaseLines('x'.repeat(200))).toEqual(['Исправления и улучшения']);
    expect(releaseLines(Array.from({ length: 12 }, (_, i) => 'строка ' + i).join('\n'))).toHaveLength(8);
    expect(megabytes(157_286_400)).toBe('150');
    expect(megabytes(5_242_880)).toBe('5.0');
    expect(progressLine({ got: 0, total: 0 })).toBe('Подключаюсь к серверу… · работать можно дальше');
    expect(progressLine({ got: 1_048_576, total: 0 })).toBe('1.0 МБ · работать можно дальше');
  });
});

describe('problem report texts', () => {
  it('names a crash and an unclean end, and says what became of the report', () => {
    expect(crashTitle({ kind: 'crash', version: '0.82.3', at: null })).toBe('В прошлый раз произошёл сбой');
    expect(crashText({ kind: 'crash', version: '0.82.3', at: null })).toBe(
      'Версия 0.82.3: в приложении произошла ошибка. Отчёт поможет найти и исправить причину.');
    expect(crashTitle({ kind: 'unclean', version: '0.82.3', at: null })).toBe('Прошлый сеанс завершился неожиданно');
    expect(crashText({ kind: 'unclean', version: '0.82.3', at: null })).toBe(
      'Версия 0.82.3: приложение закрылось, не завершив работу. Отчёт поможет найти и исправить причину.');
    expect(crashText({ kind: 'unclean', version: '0.82.3', at: 1_797_750_000 })).toMatch(/\(запущено 20 декабря.*\)\./);

    expect(answerLines({ sent: true, id: 'R-5' }).text).toBe(
      'Спасибо! Отчёт ушёл администратору вашей организации (номер R-5). Если понадобится уточнить, с вами свяжутся.');
    expect(answerLines({ sent: false, why: 'сервер ответил 502', file: '/home/u/Загрузки/vorna-report.txt', support: 'help@vorna.example' }))
      .toEqual({ title: 'Отчёт сохранён', text: 'Сервер «Ворны» сейчас не принял отчёт (сервер ответил 502), поэтому он сохранён файлом в «Загрузки»:',
        file: '/home/u/Загрузки/vorna-report.txt', after: 'Отправьте этот файл письмом на help@vorna.example — папка уже открыта.' });
  });
});
