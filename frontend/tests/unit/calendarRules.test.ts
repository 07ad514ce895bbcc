// The calendar's rules: the start kind, ranges and steps of each view kind across month,
// quarter and year edges, titles, the columns of overlapping meetings, box sizes, which
// events belong to a day, categories, answer words, repetition in words and the questions
// before removing or cancelling. All moments are local, so the table holds in any zone.

import { describe, expect, it } from 'vitest';
import {
  monthDays, startKind, stepAnchor, viewRange, viewTitle, weekStart, type ViewKind,
} from '../../calendar/calendarPeriod';
import {
  allDayOf, attendeeAnswer, boxHeight, boxLine, boxSize, cancelQuestion, categoryOf, cellChips, itemsOfDay, ownAddresses,
  placeColumns, recurrenceWords, removeQuestion, stateLabel, timedOf, typingIn, type CalEvent, type CalItem,
} from '../../calendar/calendarEvents';

const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min);
const unix = (y: number, m: number, d: number, h = 0, min = 0) => at(y, m, d, h, min).getTime() / 1000;
const iso = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

function event(over: Partial<CalEvent> = {}): CalEvent {
  return {
    uid: 'u', summary: 'Планёрка', start: unix(2026, 12, 18, 10), end: unix(2026, 12, 18, 11), allDay: false, status: 'confirmed',
    location: '', url: '', conference: '', attendees: [], organizer: 'boss@firm.ru', organizerName: 'Начальник', description: '',
    rrule: '', replies: [], ...over,
  };
}
const item = (over: Partial<CalEvent> = {}, rest: Partial<CalItem> = {}): CalItem => ({ accountId: 'a', event: event(over), response: '', ...rest });

describe('start kind', () => {
  it.each([
    [null, 700, false, 'day'],
    [null, 1200, false, 'week'],
    ['year', 700, false, 'year'],
    ['quarter', 400, true, 'month'],
    ['year', 400, true, 'month'],
    ['week', 400, true, 'week'],
    ['nonsense', 1200, false, 'week'],
  ])('stored %s, %i px, phone %s → %s', (stored, width, phone, kind) => expect(startKind(stored, width, phone)).toBe(kind));
});

describe('periods', () => {
  it('weeks begin on Monday, Sunday included', () => {
    expect(iso(weekStart(at(2026, 12, 20, 15)))).toBe('2026-12-14');
    expect(iso(weekStart(at(2026, 12, 14, 9)))).toBe('2026-12-14');
  });

  it.each<[ViewKind, Date, boolean, string, string]>([
    ['day', at(2026, 12, 18), false, '2026-12-18', '2026-12-19'],
    ['day', at(2026, 12, 18), true, '2026-12-14', '2026-12-21'],
    ['week', at(2026, 12, 31), false, '2026-12-28', '2027-01-04'],
    ['month', at(2026, 12, 18), false, '2026-11-30', '2027-01-11'],
    ['quarter', at(2026, 11, 5), false, '2026-09-28', '2027-01-08'],
    ['quarter', at(2026, 2, 5), false, '2025-12-29', '2026-04-08'],
    ['year', at(2026, 6, 5), false, '2026-01-01', '2027-01-08'],
  ])('%s of %s (phone %s) loads [%s, %s)', (kind, anchor, phone, from, to) => {
    const [f, t] = viewRange(kind, anchor, phone);
    expect([iso(f), iso(t)]).toEqual([from, to]);
  });

  it.each<[ViewKind, Date, 1 | -1, string]>([
    ['day', at(2026, 12, 31), 1, '2027-01-01'],
    ['week', at(2026, 12, 18), -1, '2026-12-11'],
    ['month', at(2026, 1, 31), 1, '2026-02-01'],
    ['month', at(2026, 1, 15), -1, '2025-12-01'],
    ['quarter', at(2026, 11, 20), 1, '2027-01-01'],
    ['quarter', at(2026, 2, 20), -1, '2025-10-01'],
    ['year', at(2026, 7, 7), -1, '2025-01-01'],
  ])('%s from %s by %i → %s', (kind, anchor, dir, to) => expect(iso(stepAnchor(kind, anchor, dir))).toBe(to));

  it('a day\'s step stays a whole day over a clock change', () => {
    expect(iso(stepAnchor('day', at(2026, 3, 29), 1))).toBe('2026-03-30');
    expect(stepAnchor('day', at(2026, 3, 29), 1).getHours()).toBe(0);
  });

  it.each<[ViewKind, Date, boolean, string]>([
    ['day', at(2026, 12, 18), false, 'Пятница, 18 декабря 2026'],
    ['day', at(2026, 12, 18), true, 'Пт, 18 декабря'],
    ['week', at(2026, 12, 29), false, 'Декабрь 2026'],
    ['week', at(2026, 12, 30), false, 'Декабрь 2026'],
    ['week', at(2027, 1, 1), false, 'Декабрь 2026'],
    ['month', at(2026, 5, 3), false, 'Май 2026'],
    ['quarter', at(2026, 8, 3), false, '3 квартал 2026'],
    ['year', at(2026, 8, 3), false, '2026'],
  ])('title of %s %s (phone %s) reads %s', (kind, anchor, phone, title) => expect(viewTitle(kind, anchor, phone)).toBe(title));

  it('a month grid is six weeks from the Monday before the 1st', () => {
    const days = monthDays(at(2026, 3, 15));
    expect(days).toHaveLength(42);
    expect([iso(days[0]), iso(days[41])]).toEqual(['2026-02-23', '2026-04-05']);
  });
});

describe('time grid', () => {
  it('three meetings at 10, 10:30 and 11 take two columns; the third reuses the first', () => {
    const a = item({ uid: 'a', start: unix(2026, 12, 18, 10), end: unix(2026, 12, 18, 11) });
    const b = item({ uid: 'b', start: unix(2026, 12, 18, 10, 30), end: unix(2026, 12, 18, 11, 30) });
    const c = item({ uid: 'c', start: unix(2026, 12, 18, 11), end: unix(2026, 12, 18, 12) });
    const alone = item({ uid: 'd', start: unix(2026, 12, 18, 15), end: unix(2026, 12, 18, 16) });
    const placed = placeColumns([c, alone, b, a]).map((p) => [p.item.event.uid, p.column, p.columns]);
    expect(placed).toEqual([['a', 0, 2], ['b', 1, 2], ['c', 0, 2], ['d', 0, 1]]);
  });

  it.each([
    [20, 28, 'xs'],
    [45, 45, 'sm'],
    [60, 61, 'md'],
    [90, 93, 'md'],
    [120, 125, 'lg'],
  ])('a %i-minute meeting is %i px high and %s', (minutes, height, size) => {
    const h = boxHeight({ start: 0, end: minutes * 60 });
    expect([h, boxSize(h)]).toEqual([height, size]);
  });

  it('a day holds all-day events that cover it and timed ones that begin on it', () => {
    const holiday = item({ uid: 'h', allDay: true, start: unix(2026, 12, 17), end: unix(2026, 12, 20) });
    const night = item({ uid: 'n', start: unix(2026, 12, 17, 23), end: unix(2026, 12, 18, 1) });
    const late = item({ uid: 'l', start: unix(2026, 12, 18, 18) });
    const early = item({ uid: 'e', start: unix(2026, 12, 18, 9) });
    const next = item({ uid: 'x', start: unix(2026, 12, 19, 9) });
    const all = [late, next, night, holiday, early];
    const day = at(2026, 12, 18);
    expect(itemsOfDay(all, day).map((i) => i.event.uid)).toEqual(['h', 'e', 'l']);
    expect(allDayOf(all, day).map((i) => i.event.uid)).toEqual(['h']);
    expect(timedOf(all, day).map((i) => i.event.uid)).toEqual(['e', 'l']);
    expect(allDayOf(all, at(2026, 12, 20))).toEqual([]);
  });

  it('a fourth event of a month cell shows as one more', () => {
    const { shown, more } = cellChips([item(), item(), item(), item()]);
    expect([shown.length, more]).toEqual([3, 1]);
  });
});

describe('looks and words', () => {
  const own = ownAddresses(['Me@Firm.ru'], ['alias@firm.ru']);

  it.each([
    [{ status: 'cancelled', uid: 'proposal-1' }, 'cancelled', 'отменена'],
    [{ uid: 'proposal-1', allDay: true }, 'proposal', 'из предложений'],
    [{ allDay: true, url: 'https://x' }, 'allday', 'весь день'],
    [{ conference: '!room', location: 'Офис' }, 'online', 'онлайн'],
    [{ location: 'Офис' }, 'place', 'очно'],
    [{ uid: 'vorna-1', organizer: 'ALIAS@firm.ru' }, 'own', 'моя'],
    [{ uid: 'vorna-1', organizer: '' }, 'own', 'моя'],
    [{ uid: 'vorna-1' }, 'other', 'встреча'],
  ])('%o is %s', (over, id, label) => {
    const c = categoryOf(event(over as Partial<CalEvent>), own);
    expect([c.id, c.label]).toEqual([id, label]);
    expect(c.colour).toMatch(/^var\(--ev-[a-z]+, #[0-9a-f]{6}\)$/);
  });

  it.each([
    [{}, 'accepted', 'Вы пойдёте'],
    [{}, 'tentative', 'Под вопросом'],
    [{}, 'declined', 'Вы отказались'],
    [{}, '', 'Ждёт ответа'],
    [{ status: 'cancelled' }, 'accepted', 'Отменено'],
  ])('state of %o answered %s', (over, response, label) => expect(stateLabel(item(over, { response }))).toBe(label));

  it('a box names the place, the people and someone else\'s organizer', () => {
    const e = event({ location: 'Офис', attendees: ['a@x', 'b@x'] });
    expect(boxLine(e, own)).toMatch(/^\d\d:\d\d–\d\d:\d\d · Офис · 2 уч\. · Начальник$/);
    expect(boxLine(event({ url: 'https://x', location: 'Офис', organizer: 'me@firm.ru' }), own)).toMatch(/ · онлайн$/);
    expect(boxLine(event({ allDay: true, organizer: '' }), own)).toBe('весь день');
  });

  it('attendees\' answers; waiting shows only to the organizer', () => {
    const e = event({ replies: [['A@x.ru', 'ACCEPTED'], ['b@x.ru', 'declined'], ['c@x.ru', 'tentative']] });
    expect(['a@x.ru', 'b@x.ru', 'c@x.ru'].map((a) => attendeeAnswer(e, a, false))).toEqual(['— принял', '— отклонил', '— под вопросом']);
    expect([attendeeAnswer(e, 'd@x.ru', true), attendeeAnswer(e, 'd@x.ru', false)]).toEqual(['— ждём ответа', '']);
  });

  it.each([
    ['', ''],
    ['FREQ=DAILY', 'Каждый день'],
    ['FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR', 'По будням'],
    ['FREQ=WEEKLY;INTERVAL=2;BYDAY=WE', 'Раз в 2 недели: ср'],
    ['FREQ=WEEKLY;UNTIL=20270131T205959Z', 'Каждую неделю, до 31.01.2027'],
    ['FREQ=MONTHLY;COUNT=3', 'Каждый месяц, 3 раза'],
    ['FREQ=SECONDLY', ''],
  ])('rule %s reads %s', (rule, words) => expect(recurrenceWords(rule)).toBe(words));

  it('removing a proposal asks "Удалить", any other event "Убрать"; cancelling counts the attendees', () => {
    expect(removeQuestion(event({ uid: 'proposal-7', summary: 'Созвон' }))).toEqual({
      message: 'Удалить «Созвон» из календаря? Она будет в корзине 30 дней — её можно вернуть.', ok: 'Удалить',
    });
    const other = removeQuestion(event({ summary: '' }));
    expect(other.ok).toBe('Убрать');
    expect(other.message).toMatch(/^Убрать «Встреча» из календаря\? Организатор ничего не получит/);
    expect(cancelQuestion(event({ attendees: ['a@x', 'b@x'] })))
      .toBe('Отменить «Планёрка»? Участникам (2) уйдёт письмо об отмене, встреча снимется у них в календаре.');
    expect(cancelQuestion(event())).toBe('Отменить «Планёрка»?');
  });

  it('keys typed into a field are not the calendar\'s', () => {
    const field = (tag: string) => ({ tagName: tag, isContentEditable: false }) as unknown as EventTarget;
    expect(['INPUT', 'TEXTAREA', 'SELECT', 'DIV'].map((t) => typingIn(field(t)))).toEqual([true, true, true, false]);
    expect(typingIn({ tagName: 'DIV', isContentEditable: true } as unknown as EventTarget)).toBe(true);
  });
});
