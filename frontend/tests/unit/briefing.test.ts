// @vitest-environment jsdom
// The day briefing's rules: the greeting by the Moscow clock and the first name, the
// summary's Russian counts, a meeting's state and answer, the deadlines' wording and
// grouping, the mail of two weeks against the week before, the week ahead, the ring,
// and the chime once per part of the day.

import { describe, expect, it } from 'vitest';
import {
  chimeDue, chimeKey, dayBars, deadlineWhen, deadlineWho, doneAllQuestion, eased, firstName, greeting, groupIds, meetingAnswer,
  meetingState, moscowHour, proposalsLink, ringSegments, splitDeadlines, splitRequisites, summaryParts, weekChange, weekRows,
  type BriefDeadline, type BriefLetter,
} from '../../brief/briefing';

/** Unix seconds of a Moscow wall-clock moment. */
const msk = (y: number, m: number, d: number, h = 0, min = 0) => Date.UTC(y, m - 1, d, h - 3, min) / 1000;
// Friday 18 December 2026.
const friday = msk(2026, 12, 18, 10);
const fridayDay = Math.floor((friday + 10_800) / 86_400);

describe('greeting', () => {
  it.each([
    [msk(2026, 12, 18, 11, 59), '', 'Доброе утро'],
    [msk(2026, 12, 18, 12, 0), 'Анна', 'Добрый день, Анна'],
    [msk(2026, 12, 18, 17, 59), '', 'Добрый день'],
    [msk(2026, 12, 18, 18, 0), 'Анна', 'Добрый вечер, Анна'],
    [msk(2026, 12, 18, 0, 30), '', 'Доброе утро'],
  ])('at %s', (at, name, text) => expect(greeting(moscowHour(at), name)).toBe(text));

  it.each([
    ['Анна Петровна; Аня', ['Иван Иванов'], '', 'Анна'],
    ['\n , Мария', [], '', 'Мария'],
    ['', ['', 'Иван Иванов'], '', 'Иван'],
    ['', [], '\nПётр Сидоров\nДиректор', 'Пётр'],
    ['', [], 'С уважением, Пётр', ''],
    ['', [], 'пётр сидоров', ''],
    ['', [], 'Анна Мария Петрова Сидорова', ''],
    ['', [], '', ''],
  ])('name from %j, %j, %j', (manual, senders, signature, name) => expect(firstName(manual, senders, signature)).toBe(name));
});

describe('summary line', () => {
  const of = (n: number) => Array.from({ length: n }, () => ({}) as never);
  it.each([
    [0, 0, 0, 0, ['встреч нет', 'сроков нет', '0 важных писем', '0 непрочитанных']],
    [1, 1, 1, 1, ['1 встреча', '1 срок на неделе', '1 важное письмо', '1 непрочитанное']],
    [2, 3, 4, 22, ['2 встречи', '3 срока на неделе', '4 важных письма', '22 непрочитанных']],
    [5, 11, 12, 21, ['5 встреч', '11 сроков на неделе', '12 важных писем', '21 непрочитанное']],
  ])('%i meetings, %i deadlines, %i important, %i unread', (events, deadlines, important, unread, parts) =>
    expect(summaryParts({ events: of(events), deadlines: of(deadlines), important: of(important), unread })).toEqual(parts));
  it.each([[1, '1 предложение ждёт решения'], [3, '3 предложения ждут решения'], [14, '14 предложений ждут решения']])(
    '%i proposals', (n, text) => expect(proposalsLink(n)).toBe(text));
});

describe('meetings', () => {
  const e = { uid: 'u', summary: 'Планёрка', start: friday, end: friday + 1800, allDay: false };
  it.each([
    [{ ...e, allDay: true }, friday, 'весь день'],
    [e, friday + 1800, 'завершилась'],
    [e, friday, 'идёт сейчас'],
    [e, friday - 59 * 60, 'через 59 мин'],
    [e, friday - 30, 'через 1 мин'],
    [e, friday - 3 * 3600, 'через 3 ч'],
  ])('state %#', (event, now, text) => expect(meetingState(event, now)).toBe(text));
  it.each([
    ['accepted', false, 'принята'], ['accepted', true, 'была принята'], ['declined', true, 'отклонена'],
    ['tentative', false, 'под вопросом'], ['', false, 'ждёт ответа'], ['', true, 'пропущена — ответа не было'],
  ])('answer %s, ended %s', (response, ended, text) => expect(meetingAnswer(response, ended)).toBe(text));
});

describe('deadlines', () => {
  const d = (over: Partial<BriefDeadline>): BriefDeadline => ({
    id: 1, kind: 'todo', title: 'Отчёт', due: friday, who: '', whoEmail: '', quote: '', messageId: null, group: [1], ...over,
  });
  it.each([
    [d({ due: msk(2026, 12, 15, 18) }), 'просрочено с 15 декабря'],
    [d({ due: msk(2026, 12, 18, 23, 30) }), 'сегодня'],
    [d({ kind: 'waiting', due: msk(2026, 12, 18, 23, 30) }), 'ожидаем сегодня'],
    [d({ due: msk(2026, 12, 19, 0, 30) }), 'до сб, 19 дек'],
    [d({ kind: 'waiting', due: msk(2026, 12, 22, 9) }), 'ожидаем до вт, 22 дек'],
  ])('when %#', (deadline, text) => expect(deadlineWhen(deadline, friday)).toBe(text));
  it.each([
    [d({}), 'на вас'], [d({ who: 'Ольга' }), 'на вас · для Ольга'],
    [d({ kind: 'waiting' }), 'ждём от: не указано'], [d({ kind: 'waiting', who: 'Иван' }), 'ждём от: Иван'],
  ])('who %#', (deadline, text) => expect(deadlineWho(deadline)).toBe(text));

  it('splits at the opening moment and acts on every folded id', () => {
    const list = [d({ id: 1, due: friday - 1, group: [1, 4] }), d({ id: 2, due: friday, group: [2] })];
    const split = splitDeadlines(list, friday);
    expect(split.overdue.map((x) => x.id)).toEqual([1]);
    expect(split.week.map((x) => x.id)).toEqual([2]);
    expect(groupIds(list)).toEqual([1, 4, 2]);
    expect([doneAllQuestion(1), doneAllQuestion(3)]).toEqual(['Отметить сделанными 1 — задачу?', 'Отметить сделанными 3 — задачи?']);
  });

  it('keeps letters with changed payment details apart', () => {
    const l = (id: number, reasons: string[]): BriefLetter => ({ id, fromName: '', fromAddr: '', subject: '', date: 0, snippet: '', reasons });
    const split = splitRequisites([l(1, ['лично вам']), l(2, ['реквизиты изменились', 'нужна оплата'])]);
    expect([split.warnings.map((x) => x.id), split.important.map((x) => x.id)]).toEqual([[2], [1]]);
  });
});

describe('week overview', () => {
  const days = (received: number[], sent: number[] = []) =>
    received.map((r, i): [number, number, number] => [fridayDay - received.length + 1 + i, r, sent[i] ?? 0]);
  it.each([
    [[...Array(7).fill(0), 1, 2, 0, 0, 0, 0, 1], '• 0% к прошлой неделе', 4],
    [[...Array(7).fill(1), ...Array(7).fill(2)], '▲ 100% к прошлой неделе', 14],
    [[...Array(6).fill(0), 3, ...Array(6).fill(0), 2], '▼ 33% к прошлой неделе', 2],
  ])('change %#', (received, text, total) => {
    const change = weekChange(days(received));
    expect([change.text, change.received]).toEqual([text, total]);
  });

  it('scales the bars to the largest value and names today', () => {
    const bars = dayBars(days([0, 4], [2, 1]), fridayDay);
    expect(bars.map((b) => [b.label, b.receivedPart, b.sentPart])).toEqual([['чт', 0, 0.5], ['сег', 1, 0.25]]);
    expect(bars[1].from).toBe(msk(2026, 12, 18));
    expect(bars[0].title).toBe('17 декабря: пришло 0, отправлено 2 — показать письма за день');
  });

  it('lists the busy days of the week ahead, three of each and the rest counted', () => {
    const rows = weekRows([
      { day: fridayDay, events: ['10:00 A'], deadlines: [] },
      { day: fridayDay + 1, events: [], deadlines: ['t'] },
      { day: fridayDay + 2, events: ['a', 'b', 'c', 'd', 'e'], deadlines: ['x', 'y', 'z', 'w'] },
      { day: fridayDay + 3, events: [], deadlines: [] },
    ], fridayDay);
    expect(rows.map((r) => [r.title, r.events.length, r.deadlines.length, r.more])).toEqual([
      ['Сегодня', 1, 0, 0], ['Завтра', 0, 1, 0], ['Вс, 20 дек', 3, 3, 3],
    ]);
  });

  it('divides the ring in proportion, an empty one too', () => {
    const full = 2 * Math.PI * 38;
    const ring = ringSegments(2, 1, 1);
    expect(ring.map((s) => s.length / full)).toEqual([0.5, 0.25, 0.25]);
    expect(ring.map((s) => s.offset / full)).toEqual([-0, -0.5, -0.75]);
    expect(ringSegments(0, 0, 0).every((s) => s.length === 0)).toBe(true);
  });

  it('eases counters out towards their new value', () => {
    expect([eased(10, 20, 0), eased(10, 20, 0.5), eased(10, 20, 1), eased(10, 20, 2)]).toEqual([10, 19, 20, 20]);
  });
});

describe('chime', () => {
  it.each([
    [msk(2026, 12, 18, 11, 59), 'vrk-chime-2026-12-18-morning'],
    [msk(2026, 12, 18, 12, 0), 'vrk-chime-2026-12-18-day'],
    [msk(2026, 12, 18, 23, 30), 'vrk-chime-2026-12-18-evening'],
    [msk(2026, 12, 19, 0, 30), 'vrk-chime-2026-12-19-morning'],
  ])('remembered per part of the day %#', (at, key) => expect(chimeKey(at)).toBe(key));
  it.each([['1', null, true], ['1', '1', false], ['0', null, false], [null, null, false]])(
    'setting %s, played %s', (setting, played, due) => expect(chimeDue(setting, played)).toBe(due));
});
