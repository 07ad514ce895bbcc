// The rules of the list's side pieces: the application trash, the risk and VIP marks, the
// day rail, drill-downs by day, replies that quote a selection and checking mail by hand.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { daysLeft, entryLine, matchesSearch, newestOfKind, trashSyncDue, trashedText, type TrashEntry } from '../../mail/appTrash';
import { indexRisks, loadMarks, riskFlag, type Risk } from '../../mail/riskMarks';
import { countDays } from '../../planner/dayRail';
import { dayDrill, quotedReply } from '../../mail/mailFlow';
import { checkMail } from '../../mail/checkMail';
import { answerFailed, answerLine, answerSending, answerSettled, answerStatuses, noServerAnswer } from '../../planner/answerStatus';
import { invitationHeading, invitationTime, overlapsOf, type Invitation, type InvitationEvent } from '../../mail/invitation';

const now = 1_773_000_000;
const hour = 3600, day = 86_400;

describe('application trash', () => {
  it.each([
    [0, 30], [day - 1, 30], [29.5 * day, 1], [31 * day, 1], [2 * day + 5, 28],
  ])('deleted %i s ago leaves %i days', (ago, left) => expect(daysLeft(now - ago, now)).toBe(left));

  const entries: TrashEntry[] = [
    { id: 1, kind: 'task', title: 'Позвонить', detail: 'до пятницы', deletedAt: now - 300 },
    { id: 2, kind: 'draft', title: 'Смета', detail: '', deletedAt: now - 200 },
    { id: 3, kind: 'task', title: 'Оплатить', detail: '', deletedAt: now - 100 },
    { id: 4, kind: 'task', title: 'Старое', detail: '', deletedAt: now - 900 },
  ];

  it('finds items by title, detail and kind label, in any case', () => {
    expect(entries.filter((e) => matchesSearch(e, 'ЗАДАЧ')).map((e) => e.id)).toEqual([1, 3, 4]);
    expect(entries.filter((e) => matchesSearch(e, 'пятниц')).map((e) => e.id)).toEqual([1]);
    expect(entries.filter((e) => matchesSearch(e, 'черновик')).map((e) => e.id)).toEqual([2]);
  });

  it('describes an item with its kind, detail, deletion and days left', () => {
    expect(entryLine(entries[0], now)).toMatch(/^Задача · до пятницы · удалено \d+ \S+, \d\d:\d\d · осталось 30 дн\.$/);
  });

  it('entering the trash checks the mailboxes at most once a minute', () => {
    expect([1e9, 1e9 + 59_999, 1e9 + 60_000, 1e9 + 60_001].map((t) => trashSyncDue(t))).toEqual([true, false, true, false]);
  });

  it('undoing a deletion of n items restores the newest n of that kind', () => {
    expect(newestOfKind(entries, 'task', 2)).toEqual([3, 1]);
    expect(newestOfKind(entries, 'draft', 1)).toEqual([2]);
  });

  it.each([
    [{ kind: 'task', title: 'Позвонить' }, 'Задача «Позвонить» — в корзине'],
    [{ kind: 'widget', title: 'Х' }, 'Запись «Х» — в корзине'],
    [{ kind: 'protocol', n: 3 }, 'Протокол: 3 шт. — в корзине'],
    [{ kind: 'widget', n: 2 }, 'Записи: 2 шт. — в корзине'],
  ])('the deletion notice of %o', (t, text) => expect(trashedText(t)).toBe(text));
});

describe('risk and VIP marks', () => {
  const risk = (over: Partial<Risk>): Risk => ({ kind: 'owe_reply', status: 'open', at: now, messageId: 7, ...over });

  it.each([
    [risk({ at: now - 47 * hour }), 'ждут ответа 47 ч'],
    [risk({ at: now - 48 * hour }), 'ждут ответа 2 дн.'],
    [risk({ at: now - 60 }), 'ждут ответа 1 ч'],
    [risk({ at: now - 5 * hour, status: 'working' }), 'ждут ответа 5 ч · в работе'],
    [risk({ kind: 'discontent' }), 'недовольство'],
  ])('flag %#', (r, text) => expect(riskFlag(r, now)).toBe(text));

  it('flags only open answers owed and discontent that belong to a letter', () => {
    const byLetter = indexRisks([
      risk({ messageId: 1 }), risk({ messageId: 2, status: 'snoozed' }), risk({ messageId: 3, kind: 'deadline' }),
      risk({ messageId: null }), risk({ messageId: 4, kind: 'discontent', status: 'working' }),
    ]);
    expect([...byLetter.keys()].sort()).toEqual([1, 4]);
  });

  it('a list the back end cannot give leaves its marks away and keeps the other', async () => {
    const fail = () => Promise.reject(new Error('Command vip_emails not found'));
    const marks = await loadMarks(async () => ({ items: [risk({ messageId: 9 })] }), fail);
    expect(marks.vip.size).toBe(0);
    expect([...marks.risks.keys()]).toEqual([9]);
    const vip = await loadMarks(fail, async () => ['Boss@Firm.RU']);
    expect([...vip.vip]).toEqual(['boss@firm.ru']);
    expect(vip.risks.size).toBe(0);
  });
});

describe('day rail', () => {
  it('counts rows per local day in the order they show', () => {
    const at = (d: number, h: number) => new Date(2026, 2, d, h).getTime() / 1000;
    expect(countDays([at(12, 9), at(12, 8), at(10, 23), at(12, 1), at(10, 0)]))
      .toEqual([{ key: '2026-03-12', n: 3 }, { key: '2026-03-10', n: 2 }]);
  });
});

describe('drill-downs and quoting', () => {
  it('a day shows the letters of that day', () => {
    const start = new Date(2026, 2, 16).getTime() / 1000;
    const drill = dayDrill(start);
    expect(drill.label).toMatch(/^Письма за пн, 16 марта$/);
    expect(drill.dateTo! - drill.dateFrom!).toBe(day);
  });

  it('a reply quotes every line of the selection', () => {
    expect(quotedReply('раз\nдва')).toBe('> раз\n> два\n\n');
  });
});

describe('checking mail by hand', () => {
  it('asks every mailbox without waiting for the one before, and tells every refusal', async () => {
    const asked: string[] = [], told: string[] = [];
    let slow!: () => void;
    const done = checkMail(['a1', 'a2', 'a3'], (id) => {
      asked.push(id);
      if (id === 'a1') return new Promise<void>((r) => (slow = r));
      return id === 'a2' ? Promise.reject(new Error('Error: ящик a2 удалён')) : Promise.resolve();
    }, (text) => told.push(text));
    expect(asked).toEqual(['a1', 'a2', 'a3']);
    slow();
    await done;
    expect(told).toEqual(['ящик a2 удалён']);
  });
});

describe('invitation card', () => {
  const start = new Date(2026, 2, 12, 10, 0).getTime() / 1000;
  const meeting = (over: Partial<InvitationEvent> = {}, response = '', accountId = 'a'): Invitation => ({
    accountId, response,
    event: { uid: 'm1', summary: 'Бюджет', start, end: start + hour, allDay: false, status: 'confirmed', method: 'REQUEST',
      location: '', url: '', organizer: 'boss@firm.ru', organizerName: '', attendees: [], ...over },
  });

  it.each([
    [meeting(), 'Приглашение'],
    [meeting({}, 'accepted'), 'Приглашение · Вы пойдёте'],
    [meeting({ method: 'PUBLISH' }, 'tentative'), 'Событие · Под вопросом'],
    [meeting({ status: 'cancelled' }, 'declined'), 'Встреча отменена'],
  ])('heading %#', (i, text) => expect(invitationHeading(i)).toBe(text));

  it('reads the time, the whole day and several days', () => {
    expect(invitationTime(meeting().event)).toBe('Четверг, 12 марта · 10:00–11:00');
    expect(invitationTime({ start, end: start + day, allDay: true })).toBe('Четверг, 12 марта · весь день');
    expect(invitationTime({ start, end: start + 3 * day, allDay: true })).toBe('Четверг, 12 марта · 3 дн.');
  });

  it('names as overlaps only other meetings the user still goes to', () => {
    const self = meeting();
    const found = [self, meeting({}, '', 'b'), meeting({ uid: 'm2' }), meeting({ uid: 'm3', status: 'cancelled' }), meeting({ uid: 'm4' }, 'declined')];
    expect(overlapsOf(self, found).map((i) => i.event.uid)).toEqual(['m2']);
  });
});

describe('invitation answers', () => {
  afterEach(() => vi.useRealTimers());
  const status = (uid: string) => get(answerStatuses)[uid];

  it('a sending answer is settled by the back end, or fails after a minute without word', () => {
    vi.useFakeTimers();
    answerSending('a');
    answerSending('b');
    answerSettled({ uid: 'a', ok: true });
    expect(answerLine(status('a'), true)).toBe('Ответ отправлен организатору');
    vi.advanceTimersByTime(59_999);
    expect(answerLine(status('b'), true)).toBe('Отмечено. Отправляю ответ организатору…');
    vi.advanceTimersByTime(1);
    expect(answerLine(status('b'), true)).toBe('Не удалось отправить ответ: ' + noServerAnswer);
    // The sent line goes after four seconds; the settled timer of a no longer fails it.
    expect(status('a')).toBeUndefined();
    expect(answerLine(status('a'), true)).toBe('Можно изменить ответ — организатор получит новый');
  });

  it('a failure stays until the next answer, and a new press restarts the minute', () => {
    vi.useFakeTimers();
    answerSending('c');
    answerSettled({ uid: 'c', ok: false, error: 'SMTP 535' });
    vi.advanceTimersByTime(120_000);
    expect(answerLine(status('c'), true)).toBe('Не удалось отправить ответ: SMTP 535');
    answerSending('c');
    vi.advanceTimersByTime(30_000);
    answerFailed('c', 'не найдено: событие');
    vi.advanceTimersByTime(60_000);
    expect(answerLine(status('c'), false)).toBe('Не удалось отправить ответ: не найдено: событие');
  });

  it.each([
    [{ uid: 'd', ok: true, demo: true }, 'Отмечено (в демо-ящике ответ не отправляется)'],
    [{ uid: 'd', ok: true, self: true }, 'Отмечено — встречу организовали вы сами, письмо не нужно'],
  ])('the settled line of %o', (payload, line) => {
    answerSettled(payload);
    expect(answerLine(status('d'), false)).toBe(line);
    const before = get(answerStatuses);
    answerSettled({ ok: false, error: 'чужое' });
    expect(get(answerStatuses)).toBe(before);
  });
});
