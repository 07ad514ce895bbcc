// What a mailbox's synchronisation looks like in words: the long line for settings and
// the rail, and the short form for narrow places. Pure functions over the mailbox record.

import { groupDigits, letterForms, plural, timeAgo } from './russianDates';

export interface MailboxFacts {
  stored: number;
  remoteTotal: number | null;
  lastSyncAt: number | null;
  lastError: string | null;
}
export interface SyncProgress {
  phase: 'connecting' | 'fetching' | 'analyzing' | 'done' | string;
  done?: number;
  total?: number;
}
export interface MailboxStatusText {
  text: string;
  tone: 'busy' | 'error' | 'plain';
  ratio?: number;
}

const letters = (n: number) => groupDigits(n) + ' ' + plural(n, letterForms);

export function mailboxStatus(box: MailboxFacts, progress: SyncProgress | null, now: number): MailboxStatusText {
  const running = progress && progress.phase !== 'done' ? progress : null;
  if (running?.phase === 'connecting') return { text: 'Подключаюсь к серверу…', tone: 'busy' };
  if (running?.phase === 'analyzing') return { text: 'Проверяю реквизиты в загруженных письмах…', tone: 'busy', ratio: 1 };
  if (running && running.total && (running.done ?? 0) < running.total) {
    const done = running.done ?? 0;
    return { text: 'Загружаю папку: ' + groupDigits(done) + ' из ' + letters(running.total), tone: 'busy', ratio: done / running.total };
  }
  if (running) return { text: 'Проверяю новые письма…', tone: 'busy' };
  const error = box.lastError ?? '';
  if (error.includes('одновременных подключений')) {
    return { text: 'Почтовый сервис не пускает: слишком много подключений к ящику (телефон, другие программы). Повторю через 2 минуты', tone: 'error' };
  }
  if (error.includes('лимит загрузки')) return { text: error, tone: 'error' };
  if (error) return { text: 'Ошибка синхронизации', tone: 'error' };
  const total = box.remoteTotal ?? 0;
  if (total - box.stored > Math.max(20, Math.floor(total / 100))) {
    return { text: 'Входящие: загружено ' + groupDigits(box.stored) + ' из ' + groupDigits(total) + ' — продолжу при следующей проверке', tone: 'plain', ratio: box.stored / total };
  }
  if (box.lastSyncAt) {
    return { text: 'Во «Входящих» ' + letters(box.stored) + ', загружены все · проверено ' + timeAgo(now - box.lastSyncAt), tone: 'plain' };
  }
  return { text: 'Ждёт первой синхронизации', tone: 'plain' };
}

export function mailboxStatusShort(box: MailboxFacts, progress: SyncProgress | null): string {
  const running = progress && progress.phase !== 'done' ? progress : null;
  if (running?.phase === 'fetching' && running.total) return (running.done ?? 0) < running.total ? 'Загружаю письма…' : 'Проверяю папки…';
  if (running?.phase === 'analyzing') return 'Проверяю реквизиты';
  if (running) return 'Подключаюсь';
  const error = box.lastError ?? '';
  if (error.includes('одновременных подключений')) return 'Ящик занят — повторю';
  if (error.includes('лимит загрузки')) return 'Gmail: лимит на сутки';
  if (error) return 'Ошибка — см. настройки';
  return groupDigits(box.stored) + ' во входящих';
}
