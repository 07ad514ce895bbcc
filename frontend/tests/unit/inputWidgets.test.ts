// Typed Russian dates and times, plural forms, the send-later menu, the mailbox status
// lines and where a list popup opens, as tables of cases.

import { describe, expect, it } from 'vitest';
import { dueIn, letterForms, parseRussianDate, parseRussianTime, plural, sendLaterChoices } from '../../planner/russianDates';
import { mailboxStatus, mailboxStatusShort } from '../../planner/mailboxStatus';
import { parseRecipients, addRecipients, isFullAddress } from '../../planner/addresses';
import { draftPreview, draftTime } from '../../planner/drafts';

const day = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min);

describe('typed dates', () => {
  it.each([
    ['05.01', day(2027, 2, 10), '2028-01-05'],
    ['05.01', day(2027, 1, 20), '2027-01-05'],
    ['30.02', day(2027, 1, 20), null],
    ['31 дек 2030', day(2027, 1, 20), '2030-12-31'],
    ['в среду', day(2027, 3, 3), '2027-03-10'],
    ['пт.', day(2027, 3, 3), '2027-03-05'],
    ['завтра', day(2027, 12, 31), '2028-01-01'],
    ['+10', day(2027, 3, 3), '2027-03-13'],
    ['2027-4-9', day(2027, 3, 3), '2027-04-09'],
    ['5 мар', day(2027, 3, 3), '2027-03-05'],
    ['1 май', day(2027, 3, 3), '2027-05-01'],
    ['0503', day(2027, 3, 3), '2027-03-05'],
    ['05032029', day(2027, 3, 3), '2029-03-05'],
    ['5/3/29', day(2027, 3, 3), '2029-03-05'],
    ['ЗАВТРА ', day(2027, 3, 3), '2027-03-04'],
    ['13.13', day(2027, 3, 3), null],
    ['когда-нибудь', day(2027, 3, 3), null],
  ])('%s on %s', (text, today, want) => expect(parseRussianDate(text, today)).toBe(want));
});

describe('typed times', () => {
  it.each([
    ['3 дня', '15:00'], ['12 ночи', '12:00'], ['2400', null], ['полдень', '12:00'], ['полночь', '00:00'],
    ['10', '10:00'], ['1030', '10:30'], ['9.5', '09:05'], ['7 вечера', '19:00'], ['8 утра', '08:00'],
    ['10 ч.', '10:00'], ['14 часов', '14:00'], ['23:60', null], ['24', null],
  ])('%s', (text, want) => expect(parseRussianTime(text)).toBe(want));
});

describe('plural forms', () => {
  it.each([
    [1, 'письмо'], [3, 'письма'], [12, 'писем'], [21, 'письмо'], [11, 'писем'], [14, 'писем'], [22, 'письма'], [111, 'писем'], [0, 'писем'],
  ])('%i', (n, want) => expect(plural(n, letterForms)).toBe(want));
});

describe('send later', () => {
  const labels = (d: Date) => sendLaterChoices(Math.floor(d.getTime() / 1000)).map((c) => c.label);
  it('offers today at 18:00 only before 17:00 and Monday only on weekdays', () => {
    expect(labels(day(2027, 3, 3, 17, 30))).toEqual(['Через час', 'Завтра в 9:00', 'В понедельник в 9:00']);
    expect(labels(day(2027, 3, 3, 16, 59))).toContain('Сегодня в 18:00');
    expect(labels(day(2027, 3, 6, 10))).not.toContain('В понедельник в 9:00');
  });
  it('puts Monday on the first Monday from tomorrow on', () => {
    const monday = sendLaterChoices(Math.floor(day(2027, 3, 1, 10).getTime() / 1000)).find((c) => c.label.startsWith('В понедельник'))!;
    expect(new Date(monday.at * 1000)).toEqual(day(2027, 3, 8, 9));
  });
  it.each([[0, 'сейчас'], [1500, 'через 25 мин'], [5 * 3600, 'через 5 ч'], [72 * 3600, 'через 3 дн.']])('due in %i s', (s, want) =>
    expect(dueIn(s)).toBe(want));
});

describe('mailbox status', () => {
  const box = { stored: 1200, remoteTotal: 1200, lastSyncAt: 1000, lastError: null as string | null };
  it.each([
    [{}, { phase: 'fetching', done: 40, total: 1234 }, 'Загружаю папку: 40 из 1\u00a0234 письма'],
    [{}, { phase: 'connecting' }, 'Подключаюсь к серверу…'],
    [{ lastError: 'слишком много одновременных подключений' }, null, 'Почтовый сервис не пускает: слишком много подключений к ящику (телефон, другие программы). Повторю через 2 минуты'],
    [{ lastError: 'сеть' }, null, 'Ошибка синхронизации'],
    [{ stored: 100, remoteTotal: 500 }, null, 'Входящие: загружено 100 из 500 — продолжу при следующей проверке'],
    [{ stored: 21, remoteTotal: 30 }, null, 'Во «Входящих» 21 письмо, загружены все · проверено 2 минуты назад'],
    [{ lastSyncAt: null }, null, 'Ждёт первой синхронизации'],
  ])('%j %j', (change, progress, want) => {
    expect(mailboxStatus({ ...box, ...change }, progress, 1150).text.replace(/\s/g, ' ')).toBe(want.replace(/\s/g, ' '));
  });
  it('has a short form', () => {
    expect(mailboxStatusShort({ ...box, lastError: 'лимит загрузки' }, null)).toBe('Gmail: лимит на сутки');
    expect(mailboxStatusShort(box, { phase: 'fetching', done: 1, total: 2 })).toBe('Загружаю письма…');
  });
});

describe('recipients', () => {
  it('reads two pasted addresses, one with a name in angle brackets', () => {
    const list = parseRecipients('"Мария Кравец" <kravets@notarius.ru>; belov@remont.ru');
    expect(list).toEqual([{ name: 'Мария Кравец', email: 'kravets@notarius.ru' }, { name: '', email: 'belov@remont.ru' }]);
    expect(addRecipients(list, [{ name: '', email: 'BELOV@remont.ru' }])).toHaveLength(2);
  });
  it.each([['a@b.ru', true], ['a@b', false], ['a b@c.ru', false]])('%s is a full address: %s', (t, want) =>
    expect(isFullAddress(t)).toBe(want));
});

describe('drafts list', () => {
  it('previews the text before the quoted history, without tags', () => {
    expect(draftPreview(JSON.stringify({ html: '<p>Добрый день,</p><p>смета <b>ок</b>.</p><p>Игорь пишет: …</p>' }))).toBe('Добрый день, смета ок . Игорь');
    expect(draftPreview('не json')).toBe('');
  });
  it('dates a draft by today, yesterday or day and month', () => {
    const now = day(2027, 3, 3, 15);
    expect(draftTime(day(2027, 3, 3, 9, 5).getTime() / 1000, now)).toBe('09:05');
    expect(draftTime(day(2027, 3, 2).getTime() / 1000, now)).toBe('вчера');
    expect(draftTime(day(2027, 2, 20).getTime() / 1000, now)).toBe('20 фев');
  });
});

import { dayColour, dayCount, dayInView, dayLongLabel, dayShortLabel } from '../../planner/dayRail';

describe('day rail', () => {
  const today = day(2027, 3, 3); // a Wednesday
  it.each([
    ['2027-03-03', 'Сег', 'Сегодня', 'var(--c-teal)'],
    ['2027-03-02', 'Вч', 'Вчера', 'var(--c-blue)'],
    ['2027-02-26', 'Пт', 'Пт 26', 'var(--c-violet)'],
    ['2027-02-20', 'Сб', 'Сб 20', 'var(--c-pink)'],
    ['2027-02-10', 'Ср', 'Ср 10', 'var(--c-amber)'],
    ['2027-01-01', 'Пт', 'Пт 1', 'var(--c-grey)'],
  ])('%s', (key, short, long, colour) => {
    expect([dayShortLabel(key, today), dayLongLabel(key, today), dayColour(key, today)]).toEqual([short, long, colour]);
  });
  it('caps counts at 99+', () => expect([dayCount(99), dayCount(100)]).toEqual(['99', '99+']));

  // A list whose top is at 100 pixels, with seven rows of 50 pixels scrolled by `scroll`.
  const list = (scroll: number) => {
    const rows = Array.from({ length: 7 }, (_, i) => ({ dataset: { day: 'd' + i }, getBoundingClientRect: () => ({ bottom: 150 + 50 * i - scroll }) }));
    return { getBoundingClientRect: () => ({ top: 100 }), querySelectorAll: () => rows } as unknown as HTMLElement;
  };
  it.each([
    [0, 'd0'], [13, 'd0'], [14, 'd1'], [20, 'd1'], [63, 'd1'], [64, 'd2'], [313, 'd6'], [314, null], [1000, null],
  ])('scrolled by %i, the day in view is %s', (scroll, day) => expect(dayInView(list(scroll))).toBe(day));
  it('an empty list has no day in view', () => {
    expect(dayInView({ getBoundingClientRect: () => ({ top: 0 }), querySelectorAll: () => [] } as unknown as HTMLElement)).toBeNull();
  });
});

import { placeListPopup } from '../../planner/popupPlace';
import { timeOrDayAndTime } from '../../planner/russianDates';

describe('a list popup of a button', () => {
  const win = { w: 1000, h: 800 };
  const at = (top: number, left = 600) => ({ top, bottom: top + 30, left, right: left + 30 }) as DOMRect;
  it.each([
    // Room above is measured from the button's top less a 4-pixel gap and the 8-pixel margin.
    ['232 above is enough even with more below', at(232), win, { up: true, height: 220, bottom: 572 }],
    ['231 above and more below opens down', at(231), win, { up: false, height: 420, top: 265 }],
    ['near the bottom opens up, at most 420 high', at(740), win, { up: true, height: 420, bottom: 64 }],
    ['no room either way keeps 160', at(100), { w: 1000, h: 260 }, { up: false, height: 160 }],
  ])('%s', (_name, button, size, want) => expect(placeListPopup(button, size)).toMatchObject(want));
  it.each([
    [1000, 600, 400, 230], [1000, 10, 400, 8], [300, 100, 284, 8],
  ])('in a window %i wide, a button at %i gives width %i at %i', (w, left, width, x) =>
    expect(placeListPopup(at(400, left), { w, h: 800 })).toMatchObject({ width, left: x }));
});

describe('a moment of today or another day', () => {
  const now = day(2027, 3, 5, 15, 0);
  it.each([
    [day(2027, 3, 5, 9, 7), '09:07'], [day(2027, 3, 4, 23, 59), '4 мар, 23:59'], [day(2026, 12, 31, 8, 0), '31 дек, 08:00'],
  ])('%s', (d, want) => expect(timeOrDayAndTime(d, now)).toBe(want));
});
