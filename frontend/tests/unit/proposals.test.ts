// @vitest-environment jsdom
// The proposals view's rules: the Moscow day of a letter, day labels, the cleaned title and
// short name, the moment an acceptance sends, the bulk acceptance handing nothing over,
// the day scale and the progress line; the risks' order, groups, age and state lines,
// what an action does at once, and the loader's 20-second rule.

import { describe, expect, it } from 'vitest';
import {
  acceptRequest, acceptance, bulkResponse, cleanTitle, dayLabel, dayScale, initialEdit, moscowDay, progressLine, proposalDay,
  shortName, type Proposal,
} from '../../planner/proposals';
import {
  afterAction, actionNote, ageLine, groupByPerson, mainStep, orderRisks, stateLine, RiskStore, type Risk,
} from '../../planner/risks';

const proposal = (over: Partial<Proposal> = {}): Proposal => ({
  id: 1, kind: 'request', title: 'Сделать', quote: '', who: '', start: 0, hasTime: false, dated: false, createdAt: 0, letterDate: 0,
  source: 'mail', originRef: '', originMsg: '', originTitle: '', originBox: '', messageId: 7, accountId: 'a1', ...over,
});
const local = (y: number, m: number, d: number, h = 0, min = 0) => Math.floor(new Date(y, m - 1, d, h, min).getTime() / 1000);

describe('proposal days', () => {
  // Monday 2026-03-02 in Moscow is 2026-03-01 21:00 to 2026-03-02 21:00 UTC.
  const mondayDay = Math.floor(Date.UTC(2026, 2, 2) / 86_400_000);
  it.each([
    ['22:30 Moscow Monday', Date.UTC(2026, 2, 2, 19, 30), mondayDay],
    ['00:30 Moscow Tuesday', Date.UTC(2026, 2, 2, 21, 30), mondayDay + 1],
    ['00:00 Moscow Monday', Date.UTC(2026, 2, 1, 21, 0), mondayDay],
  ])('%s', (_name, ms, day) => {
    expect(moscowDay(ms / 1000)).toBe(day);
  });

  it('takes the letter date, else the creation time', () => {
    const sec = Date.UTC(2026, 2, 2, 19, 30) / 1000;
    expect(proposalDay({ letterDate: sec, createdAt: sec + 5 * 86_400 })).toBe(mondayDay);
    expect(proposalDay({ letterDate: 0, createdAt: sec })).toBe(mondayDay);
  });

  it.each([[0, 'Сегодня'], [1, 'Вчера'], [2, 'сб, 28 февраля'], [7, 'пн, 23 февраля']])('%i days back reads %s', (back, label) => {
    expect(dayLabel(mondayDay - back, mondayDay)).toBe(label);
  });
});

describe('card fields', () => {
  it.each([
    ['Добрый день! Пришлите, пожалуйста, смету.', 'Пришлите смету'],
    ['здравствуйте, нужен отчёт', 'нужен отчёт'],
    ['Привет — созвон в пятницу.', 'созвон в пятницу'],
    ['Отчёт', 'Отчёт'],
    ['а'.repeat(120), 'а'.repeat(90)],
  ])('title %s', (raw, clean) => {
    expect(cleanTitle(raw)).toBe(clean);
  });

  it.each([
    ['Иван Петров', 'Иван'],
    ['Мария Ивановна Котова <m@x.ru>', 'Мария'],
    ['ivan@corp.ru', 'ivan'],
    ['отдел закупок', 'отдел закупок'],
    ['Очень длинное название отдела', 'Очень длинное названи…'],
  ])('short name of %s', (who, short) => {
    expect(shortName(who)).toBe(short);
  });
});

describe('acceptance', () => {
  it.each([
    ['a dated task without a time at 18:00', 'request', { date: '2026-03-05', withTime: false, time: '' }, local(2026, 3, 5, 18), false],
    ['a meeting without a time at 10:00', 'meeting', { date: '2026-03-05', withTime: false, time: '' }, local(2026, 3, 5, 10), false],
    ['a chosen time as is', 'meeting', { date: '2026-03-05', withTime: true, time: '14:30' }, local(2026, 3, 5, 14, 30), true],
    ['a time left unchecked is not used', 'request', { date: '2026-03-05', withTime: false, time: '14:30' }, local(2026, 3, 5, 18), false],
    ['no date, no deadline', 'request', { date: '', withTime: true, time: '14:30' }, 0, false],
  ])('%s', (_name, kind, edit, start, hasTime) => {
    expect(acceptance(kind, edit)).toEqual({ start, hasTime });
  });

  it('starts undated cards empty and promises of others waiting', () => {
    const e = initialEdit(proposal({ kind: 'promise_theirs', title: 'Привет! Пришлю отчёт.', start: local(2026, 3, 5, 18), dated: false }), true);
    expect(e).toMatchObject({ title: 'Пришлю отчёт', date: '', withTime: false, choice: 'waiting', notify: true });
    const dated = initialEdit(proposal({ start: local(2026, 3, 5, 9, 15), hasTime: true, dated: true }), false);
    expect(dated).toMatchObject({ date: '2026-03-05', withTime: true, time: '09:15', choice: 'todo' });
  });

  it('hands over only a single waiting acceptance, never the bulk one', () => {
    const p = proposal({ kind: 'promise_theirs', who: 'Иван Петров' });
    const e = initialEdit(p, true);
    expect(acceptRequest(p, e, 'waiting', true).handOver).toBe(true);
    expect(acceptRequest(p, e, bulkResponse(p, e), false).handOver).toBe(false);
    expect(acceptRequest(p, { ...e, notify: false }, 'waiting', true).handOver).toBe(false);
    expect(acceptRequest(proposal({ kind: 'promise_theirs', who: '' }), e, 'waiting', true).handOver).toBe(false);
    expect(bulkResponse(proposal({ kind: 'meeting' }), e)).toBe('accepted');
  });
});

describe('day scale', () => {
  const today = 20_000;
  const at = (back: number) => proposal({ letterDate: (today - back) * 86_400 + 3600 });
  it('orders days newest first with widths and age colours', () => {
    const items = [at(0), at(0), at(0), at(0), at(1), at(3), at(10), at(20), at(40)];
    expect(dayScale(items, today).map((b) => [today - b.day, b.count, b.width, b.colour])).toEqual([
      [0, 4, 100, 'var(--c-teal)'], [1, 1, 25, 'var(--c-blue)'], [3, 1, 25, 'var(--c-violet)'], [10, 1, 25, 'var(--c-pink)'], [20, 1, 25, 'var(--c-amber)'], [40, 1, 25, 'var(--c-grey)'],
    ]);
    expect(dayScale([...Array(10)].map(() => at(0)).concat(at(2)), today)[1].width).toBe(14);
  });
});

describe('progress line', () => {
  it.each([
    [{ running: true }, 'Ищу переписки для разбора…'],
    [{ running: true, done: 2, total: 5, added: 0 }, 'Разбираю переписки: 2 из 5'],
    [{ running: true, done: 2, total: 5, added: 1 }, 'Разбираю переписки: 2 из 5 · найдено 1'],
    [{ running: false, checked: 4, added: 2, more: 0, error: '' }, 'Разобрано переписок: 4. Новых предложений: 2.'],
    [{ running: false, checked: 4, added: 0, more: 3, error: '' },
      'Разобрано переписок: 4. Новых договорённостей нет. Осталось ещё 3 — разберутся при следующих письмах или по кнопке.'],
    [{ running: false, checked: 0, added: 0, more: 0, error: '' }, expect.stringMatching(/^Новых переписок для разбора нет/)],
    [{ running: false, checked: 0, error: 'модель недоступна' }, 'модель недоступна'],
  ])('%j', (p, line) => {
    expect(progressLine(p)).toEqual(line);
  });
});

const risk = (over: Partial<Risk> = {}): Risk => ({
  key: 'reply:1', kind: 'owe_reply', level: 1, status: 'open', how: '', title: 'Смета', who: '', email: '', at: 0, firstSeen: 0,
  until: null, source: 'mail', sourceTitle: '', quote: '', messageId: 1, chatId: null, proposalId: null, taskId: null, ...over,
});

describe('risks', () => {
  const now = 1_800_000_000;
  const day = 86_400;
  it.each([
    ['21 days', { kind: 'owe_reply', at: now - 21 * day }, '21 день без ответа'],
    ['12 days', { kind: 'owe_reply', at: now - 12 * day }, '12 дней без ответа'],
    ['3 days', { kind: 'waiting_reply', at: now - 3 * day }, '3 дня без ответа'],
    ['under an hour', { kind: 'owe_reply', at: now - 600 }, '1 час без ответа'],
    ['hours', { kind: 'discontent', at: now - 5 * 3600 }, '5 часов без ответа'],
    ['soon within a day', { kind: 'soon_mine', at: now + 3600 }, 'срок сегодня–завтра'],
  ])('age: %s', (_name, over, line) => {
    expect(ageLine(risk(over), now)).toBe(line);
  });

  it('reads overdue ages from the deadline', () => {
    expect(ageLine(risk({ kind: 'overdue_mine', at: now - 2 * day }), now)).toMatch(/^срок \d+ [а-я]{3} · 2 дня назад$/);
  });

  it.each([
    [{ status: 'open', firstSeen: now - 600 }, 'новый'],
    [{ status: 'open', firstSeen: now - 11 * day }, 'висит 11 дней'],
    [{ status: 'working', how: 'remind', until: null }, 'в работе · напомнили'],
  ])('state %j', (over, line) => {
    expect(stateLine(risk(over), now)).toBe(line);
  });

  it('orders important people first, then level, open before working, older first', () => {
    const list = [
      risk({ key: 'a', level: 3, status: 'working', at: 1 }),
      risk({ key: 'b', level: 3, status: 'open', at: 5 }),
      risk({ key: 'c', level: 3, status: 'open', at: 2 }),
      risk({ key: 'd', level: 1, email: 'boss@x.ru' }),
      risk({ key: 'e', level: 1, sourceTitle: 'важный человек' }),
      risk({ key: 'f', level: 2 }),
    ];
    expect(orderRisks(list, new Set(['boss@x.ru'])).map((r) => r.key)).toEqual(['d', 'e', 'c', 'b', 'a', 'f']);
  });

  it('groups by address, else by the name in any case', () => {
    const groups = groupByPerson([
      risk({ key: '1', who: 'Иван Петров', level: 1 }), risk({ key: '2', who: 'иван петров ', level: 1 }),
      risk({ key: '3', who: 'Ольга', email: 'o@x.ru', level: 3 }), risk({ key: '4', who: '', level: 1 }),
    ], new Set());
    expect(groups.map((g) => [g.name, g.top, g.sum, g.items.length])).toEqual([
      ['Ольга', 3, 3, 1], ['Иван Петров', 1, 2, 2], ['Без человека', 1, 1, 1],
    ]);
  });

  it.each([
    ['work', 'working', '', 3, 'Взято в работу — проверю через 3 дня'],
    ['remind', 'working', 'remind', 3, 'Напомнили — в работе'],
    ['reply', 'working', 'reply', 2, 'Ответили — в работе'],
    ['snooze', 'snoozed', '', 7, 'Отложено на неделю'],
    ['accept', 'accepted', '', 0, 'Риск принят'],
    ['resolve', 'resolved', '', 0, 'Решено'],
    ['done', 'resolved', '', 0, 'Сделано'],
    ['reopen', 'open', '', 0, 'Снова открыт'],
  ])('action %s', (action, status, how, days, note) => {
    expect(afterAction(risk({ status: 'open' }), action, now)).toMatchObject({ status, how, until: days ? now + days * day : null });
    expect(actionNote(action)).toBe('✓ ' + note);
  });

  it.each([
    [{ kind: 'owe_reply' }, 'Ответить'],
    [{ kind: 'waiting_reply' }, 'Напомнить'],
    [{ kind: 'overdue_theirs', taskId: 4 }, 'Сделали'],
    [{ kind: 'overdue_theirs' }, 'Напомнить'],
    [{ kind: 'overdue_mine', taskId: 4 }, 'Сделано'],
    [{ kind: 'missed', proposalId: 3 }, 'В задачи'],
    [{ kind: 'missed' }, undefined],
  ])('main step of %j', (over, label) => {
    expect(mainStep(risk(over))?.label).toBe(label);
  });

  it('loads twice within 20 seconds only when forced', async () => {
    let clock = 0;
    let maps = 0;
    const store = new RiskStore({ map: async () => { maps++; return { items: [risk()], stats: { recent: [] } }; }, vip: async () => ['A@X.RU'] }, () => clock);
    await Promise.all([store.load(), store.load()]);
    clock = 19_000;
    await store.load();
    expect(maps).toBe(1);
    await store.load(true);
    expect(maps).toBe(2);
    clock = 40_000;
    await store.load();
    expect(maps).toBe(3);
    let seen: unknown;
    store.state.subscribe((d) => (seen = d))();
    expect(seen).toMatchObject({ items: [{ key: 'reply:1' }], vip: ['a@x.ru'], error: '' });
  });

  it('keeps the last risks and the error text without "Error: " when a load fails', async () => {
    const store = new RiskStore({ map: async () => { throw new Error('Error: база занята'); }, vip: async () => [] }, () => 0);
    await store.load();
    let seen: { error: string } | undefined;
    store.state.subscribe((d) => (seen = d))();
    expect(seen?.error).toBe('база занята');
  });
});
