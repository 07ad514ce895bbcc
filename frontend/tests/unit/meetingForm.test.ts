// The meeting editor's rules as tables: repetition rules both ways, the starting time,
// durations, start and end, attendees, the form of an edited event and the checks.

import { describe, expect, it } from 'vitest';
import {
  attendeeAddresses, durationChoices, filesProblem, joinAgenda, selfNote, splitAgenda, durationLabel, formOfEvent, formProblem, initialStart, newUid, repeatOfRule, ruleFor,
  sendNote, startEnd, submitLabel, type MeetingForm, type RepeatKind,
} from '../../calendar/meetingForm';
import type { CalEvent } from '../../calendar/calendarEvents';

const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0) => new Date(y, m - 1, d, h, min, s);

describe('repetition rules', () => {
  it.each<[RepeatKind, string, string]>([
    ['', '', ''],
    ['', '2027-05-01', ''],
    ['weekdays', '', 'FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR'],
    ['daily', '', 'FREQ=DAILY'],
    ['weekly', '2027-05-01', 'FREQ=WEEKLY;UNTIL=20270501T205959Z'],
    ['biweekly', '', 'FREQ=WEEKLY;INTERVAL=2'],
    ['monthly', '2027-12-31', 'FREQ=MONTHLY;UNTIL=20271231T205959Z'],
  ])('%s until %s → %s', (kind, until, rule) => expect(ruleFor(kind, until)).toBe(rule));

  it.each([
    ['freq=daily;byday=mo,tu,we,th,fr', 'weekdays', ''],
    ['FREQ=DAILY;UNTIL=20270501T205959Z', 'daily', '2027-05-01'],
    ['FREQ=WEEKLY;INTERVAL=2', 'biweekly', ''],
    ['FREQ=WEEKLY;BYDAY=TU', 'weekly', ''],
    ['FREQ=MONTHLY', 'monthly', ''],
    ['FREQ=YEARLY', 'weekly', ''],
    ['', '', ''],
  ])('%s reads back', (rule, kind, until) => expect(repeatOfRule(rule)).toEqual({ kind, until }));
});

describe('starting time', () => {
  const now = at(2027, 3, 3, 14, 10, 40);
  it.each([
    ['a given start ahead, seconds cut', at(2027, 3, 4, 9, 15, 33), null, now, at(2027, 3, 4, 9, 15)],
    ['a given start long past falls to the day', at(2027, 3, 1, 9), at(2027, 3, 5), now, at(2027, 3, 5, 10)],
    ['a day at ten', null, at(2027, 3, 5, 18), now, at(2027, 3, 5, 10)],
    ['minutes under 30 → half past', null, null, now, at(2027, 3, 3, 14, 30)],
    ['later → next full hour', null, null, at(2027, 3, 3, 14, 45), at(2027, 3, 3, 15)],
    ['21:00 or later → tomorrow', null, null, at(2027, 3, 3, 20, 40), at(2027, 3, 4, 10)],
    ['next day → tomorrow at ten', null, null, at(2027, 3, 31, 23, 50), at(2027, 4, 1, 10)],
  ])('%s', (_, start, day, today, want) => expect(initialStart(start, day, today)).toEqual(want));
});

describe('durations', () => {
  it('adds the current value, sorted once', () => {
    expect(durationChoices(60)).toEqual([15, 30, 45, 60, 90, 120]);
    expect(durationChoices(50)).toEqual([15, 30, 45, 50, 60, 90, 120]);
  });
  it.each([[45, '45 мин'], [60, '1 ч'], [90, '1 ч 30 мин'], [120, '2 ч']])('%i', (m, text) => expect(durationLabel(m)).toBe(text));
  it('start and end are local seconds; bad input gives none', () => {
    const s = at(2027, 3, 3, 9, 5).getTime() / 1000;
    expect(startEnd('2027-03-03', '9:05', 90)).toEqual([s, s + 5400]);
    expect(startEnd('03.03.2027', '09:05', 60)).toBeNull();
    expect(startEnd('2027-03-03', '', 60)).toBeNull();
  });
});

describe('attendees and the edited form', () => {
  it('keeps addresses once, lower-cased, without the organizer', () => {
    expect(attendeeAddresses('Анна <Anna@X.ru>, boss@x.ru; anna@x.ru, Me@x.ru, ', 'me@x.ru')).toEqual(['anna@x.ru', 'boss@x.ru']);
  });

  it.each([
    ['Я <ME@x.ru>, anna@x.ru', 'me@x.ru', 'me@x.ru — организатор (поле «От»): приглашение ему не отправляется'],
    ['anna@x.ru', 'me@x.ru', ''],
    ['anna@x.ru', '', ''],
  ])('self note for %s from %s', (text, own, note) => expect(selfNote(text, own)).toBe(note));

  const event: CalEvent = {
    uid: 'u1', summary: 'Планёрка', start: at(2027, 3, 3, 9, 30).getTime() / 1000, end: at(2027, 3, 3, 9, 32).getTime() / 1000,
    allDay: false, location: 'Переговорная', url: '', conference: '', attendees: ['me@x.ru', 'Anna@x.ru'], organizer: 'ME@x.ru',
    organizerName: '', description: 'Повестка:\n1. Бюджет\n2. Сроки\n\nОбсудим план.\n\nКонференция «Ворна». Ссылка: …', rrule: 'FREQ=WEEKLY;UNTIL=20270601T205959Z', replies: [],
  } as unknown as CalEvent;

  it('fills the form of an event the user organizes', () => {
    expect(formOfEvent(event, [{ id: 'b', email: 'other@x.ru' }, { id: 'a', email: 'me@x.ru' }])).toEqual({
      title: 'Планёрка', date: '2027-03-03', time: '09:30', duration: 5, attendees: 'anna@x.ru', place: 'office', link: '',
      location: 'Переговорная', repeat: 'weekly', until: '2027-06-01', agenda: ['Бюджет', 'Сроки'], description: 'Обсудим план.', organizer: 'a', send: true,
    });
    expect(formOfEvent({ ...event, url: 'https://meet.x.ru/1' }, []).place).toBe('link');
  });

  const good: MeetingForm = {
    title: 'Встреча', date: '2027-03-03', time: '10:00', duration: 60, attendees: '', place: 'link', link: '', location: '',
    repeat: '', until: '', agenda: [''], description: '', organizer: '', send: true,
  };
  it.each<[Partial<MeetingForm>, string]>([
    [{}, ''],
    [{ title: '  ' }, 'Как назвать встречу?'],
    [{ link: 'meet.x.ru/1' }, 'Ссылка должна начинаться с https://'],
    [{ link: 'https://localhost/1' }, 'Ссылка должна начинаться с https://'],
    [{ link: 'https://meet.x.ru/1' }, ''],
    [{ place: 'office', link: 'junk' }, ''],
    [{ repeat: 'weekly', until: '2027-03-02' }, 'Повтор «до» — раньше первой встречи'],
    [{ repeat: 'weekly', until: '2027-03-03' }, ''],
  ])('%o → %s', (change, want) => expect(formProblem({ ...good, ...change })).toBe(want));

  it('names a new uid after the organizer domain', () => {
    expect(newUid('me@x.ru', 42)).toBe('vorna-42@x.ru');
    expect(newUid('', 42)).toBe('vorna-42@vorna');
  });
});

describe('agenda in the description', () => {
  it.each([
    [['Бюджет', ' ', 'Сроки'], 'Обсудим.', 'Повестка:\n1. Бюджет\n2. Сроки\n\nОбсудим.'],
    [['Бюджет'], '', 'Повестка:\n1. Бюджет'],
    [[''], ' Обсудим. ', 'Обсудим.'],
    [[''], '', ''],
  ])('%o + %s', (agenda, text, joined) => expect(joinAgenda(agenda, text)).toBe(joined));

  it.each([
    ['Повестка:\n1. Бюджет\n2. Сроки\n\nОбсудим.', ['Бюджет', 'Сроки'], 'Обсудим.'],
    ['Повестка:\nсвободно', [''], 'свободно'],
    ['Просто текст\n1. не повестка', [''], 'Просто текст\n1. не повестка'],
  ])('%s reads back', (text, agenda, description) => expect(splitAgenda(text)).toEqual({ agenda, description }));
});

describe('file limits', () => {
  const mb = 1_048_576;
  it.each<[number[], string]>([
    [[], ''],
    [[1, 10 * mb], ''],
    [[0], 'Каждый файл должен быть от 1 байта до 10 МБ'],
    [[10 * mb + 1], 'Каждый файл должен быть от 1 байта до 10 МБ'],
    [[10 * mb, 10 * mb, 1], 'Можно приложить до 10 файлов, общим размером не более 20 МБ'],
    [Array(11).fill(1), 'Можно приложить до 10 файлов, общим размером не более 20 МБ'],
    [Array(10).fill(2 * mb), ''],
  ])('%o', (sizes, want) => expect(filesProblem(sizes)).toBe(want));
});

describe('the words around the send switch and the submit button', () => {
  it.each([
    // editing, attendees now, attendees before, switch on
    [true, 0, 2, true, 'Удалённым участникам уйдёт отмена приглашения.'],
    [true, 1, 2, true, 'Участники получат обновление встречи, а удалённые — отмену приглашения.'],
    [false, 2, 0, true, 'Участники получат обновление встречи, а удалённые — отмену приглашения.'],
    [true, 2, 2, false, 'Изменения сохранятся без рассылки писем участникам.'],
    [true, 0, 2, false, 'Изменения сохранятся без рассылки писем участникам.'],
    [false, 0, 0, true, 'Добавьте участников, чтобы отправить приглашения.'],
    [true, 0, 0, true, 'Добавьте участников, чтобы отправить приглашения.'],
  ])('editing %s, %i now, %i before, on %s', (editing, now, before, send, want) =>
    expect(sendNote(editing, now, before, send)).toBe(want));

  it.each([
    [true, true, false, 'Сохранить и разослать'],
    [true, false, false, 'Сохранить'],
    [false, true, false, 'Создать и пригласить'],
    [false, false, false, 'Добавить в календарь'],
    [true, true, true, 'Сохраняю…'],
    [false, true, true, 'Создаю…'],
  ])('editing %s, sending %s, busy %s', (editing, sending, busy, want) => expect(submitLabel(editing, sending, busy)).toBe(want));
});
