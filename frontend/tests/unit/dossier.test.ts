// The dossier's rules: which filters are offered and which rows they show, a row's marks
// and line, initials, the primary address, what may be linked or merged, the important-
// person rule and its channel note, and the statistics' texts.

import { describe, expect, it } from 'vitest';
import {
  changed, channelNote, directoryExtras, emptyText, filterButtons, importantRule, initials, joiningOf, linkAddress, matchSuggested, mergeCandidates, monthBars,
  nextFilter, orderedEmails, outsideRows, primaryOf, recipientOf, replyTime, rowLine, rowMarks, shortDate, shownRows, taskLine, type PersonRow,
} from '../../dossier/dossier';

const row = (over: Partial<PersonRow>): PersonRow => ({ id: 1, name: 'Анна Петрова', emails: ['anna@x.ru'], ...over });

describe('filters', () => {
  it.each([
    ['nothing counted', null, 0, ['Все люди', 'Персональные', 'Внешние'], 'сервис'],
    ['directory and book, some in the dossier', { dir: 12, book: 5, bookIn: 2 }, 3, ['Справочник 12', 'Адресная книга 2 из 5'], 'сервис 3'],
    ['book with none in the dossier', { dir: 0, book: 5, bookIn: 0 }, 0, ['Адресная книга 5'], 'сервис'],
  ])('offers the buttons for %s', (_name, counts, services, present, serviceLabel) => {
    const labels = filterButtons(counts, services).map((b) => b.label);
    for (const p of present) expect(labels).toContain(p);
    expect(labels.at(-1)).toBe(serviceLabel);
    if (!counts?.dir) expect(labels.some((l) => l.startsWith('Справочник'))).toBe(false);
  });

  it('clears the active filter when it is pressed again', () => {
    expect(nextFilter('@ext', '@ext')).toBe('');
    expect(nextFilter('@ext', 'клиент')).toBe('клиент');
  });

  it('shows rows outside the dossier only in the address book, and lists them apart while searching', () => {
    const rows = [row({ id: 1 }), row({ id: 0, emails: ['b@y.ru'], inDossier: false })];
    expect(shownRows(rows, '').map((r) => r.id)).toEqual([1]);
    expect(shownRows(rows, '@book')).toHaveLength(2);
    expect(outsideRows(rows, '', 'b@')).toHaveLength(1);
    expect(outsideRows(rows, '', '  ')).toHaveLength(0);
    expect(outsideRows(rows, '@book', 'b@')).toHaveLength(0);
  });

  it.each([
    ['a search finding nothing anywhere', 'петр', '', 0, 'Никого не нашлось'],
    ['a search finding people outside only', 'петр', '', 2, null],
    ['a filter', '', 'клиент', 0, 'В досье никого с этим отбором'],
    ['nothing at all', '', '', 0, 'Досье пока пустое'],
  ])('tells of an empty list for %s', (_name, q, filter, outside, text) => {
    expect(emptyText(q, filter, outside)).toBe(text);
  });

  it('finds suggested people by name, address or line', () => {
    const list = [{ name: 'Олег', emails: ['oleg@firm.ru'], line: 'ООО Ромашка' }, { name: 'Ира', emails: ['ira@b.ru'] }];
    expect(matchSuggested(list, 'РОМАШ').map((s) => s.name)).toEqual(['Олег']);
    expect(matchSuggested(list, 'b.ru').map((s) => s.name)).toEqual(['Ира']);
    expect(matchSuggested(list, '')).toHaveLength(2);
  });
});

describe('rows', () => {
  it.each([
    ['the owner', row({ isOwner: true, category: 'коллега' }), '', ['это вы']],
    ['an outside person not in the dossier', row({ inDossier: false, scope: 'external', category: 'клиент' }), '', ['не в досье', 'клиент', 'внешний']],
    ['an outside person under "Внешние"', row({ scope: 'external' }), '@ext', []],
  ])('marks %s', (_name, r, filter, marks) => {
    expect(rowMarks(r, filter)).toEqual(marks);
  });

  it.each([
    ['Анна Сергеевна Петрова', '', 'АС'],
    ['  ольга  ', '', 'О'],
    ['', 'boss@x.ru', 'B'],
    ['', '', '?'],
  ])('takes initials of %j', (name, email, out) => {
    expect(initials(name, email)).toBe(out);
  });

  it('gives the line or first address, with the count of several addresses', () => {
    expect(rowLine({ line: 'Бухгалтер', emails: ['a@x.ru'] })).toBe('Бухгалтер');
    expect(rowLine({ emails: ['a@x.ru', 'b@x.ru', 'c@x.ru'] })).toBe('a@x.ru · 3 адреса');
  });
});

describe('directory', () => {
  it('names the further values with a capital and leaves out empty and nested ones', () => {
    expect(directoryExtras({ кабинет: '402', этаж: 4, удалённо: true, пусто: ' ', вложено: { a: 1 }, нет: null })).toEqual([
      ['Кабинет', '402'], ['Этаж', '4'], ['Удалённо', 'да'],
    ]);
    expect(directoryExtras(null)).toEqual([]);
  });
});

describe('addresses', () => {
  it.each([
    ['the primary among the addresses', ['a@x.ru', 'b@x.ru'], 'b@x.ru', 'b@x.ru', ['b@x.ru', 'a@x.ru']],
    ['a primary no longer among them', ['a@x.ru', 'b@x.ru'], 'gone@x.ru', 'a@x.ru', ['a@x.ru', 'b@x.ru']],
    ['no addresses', [], '', '', []],
  ])('orders %s first', (_name, emails, primaryEmail, primary, ordered) => {
    expect(primaryOf({ emails, primaryEmail })).toBe(primary);
    expect(orderedEmails({ emails, primaryEmail })).toEqual(ordered);
  });

  it.each([
    ['  Boss@Firm.RU ', 'boss@firm.ru'],
    ['просто текст', null],
    ['', null],
  ])('links %j as %j', (text, out) => {
    expect(linkAddress(text)).toBe(out);
  });

  it('writes to the name with the address, or the address alone', () => {
    expect(recipientOf('Анна Петрова', 'anna@x.ru')).toBe('Анна Петрова <anna@x.ru>');
    expect(recipientOf(' ', 'anna@x.ru')).toBe('anna@x.ru');
  });

  it('offers for merging at most eight others sharing no address with the card', () => {
    const card = { id: 1, emails: ['anna@x.ru'] };
    const rows = [row({ id: 1 }), row({ id: 2, emails: ['ANNA@x.ru'] }), ...Array.from({ length: 10 }, (_, i) => row({ id: 10 + i, emails: [`p${i}@y.ru`] }))];
    const offered = mergeCandidates(rows, card);
    expect(offered).toHaveLength(8);
    expect(offered.map((r) => r.id)).not.toContain(1);
    expect(offered.map((r) => r.id)).not.toContain(2);
  });

  it.each([
    ['a card', { id: 7, emails: ['a@x.ru'] }, { kind: 'merge', from: 7 }],
    ['a hint naming a card', { personId: 9, name: 'X', why: '' }, { kind: 'merge', from: 9 }],
    ['an address-only person', { id: 0, emails: ['z@y.ru'] }, { kind: 'link', email: 'z@y.ru' }],
    ['a hint naming an address', { email: 'q@y.ru', personId: null, name: 'Q', why: '' }, { kind: 'link', email: 'q@y.ru' }],
    ['nothing to join', { id: 0, emails: [] }, null],
  ])('joins %s', (_name, other, out) => {
    expect(joiningOf(other)).toEqual(out);
  });
});

describe('unsaved changes', () => {
  const person = { id: 1, name: 'Анна', emails: ['a@x.ru'], category: '', org: '', role: '', fields: { 'обращение': 'Анна' }, notes: '', tags: '', curated: true };
  it.each([
    ['nothing edited', {}, false],
    ['a field typed into and emptied', { fields: { 'обращение': 'Анна', 'копия': '' } }, false],
    ['a field emptied that had a value', { fields: { 'обращение': '' } }, true],
    ['the organisation', { org: 'ООО Север' }, true],
  ])('counts %s', (_name, edit, dirty) => {
    expect(changed({ ...person, ...edit }, person)).toBe(dirty);
  });
});

describe('important person', () => {
  it('starts with the new letter at once, a reminder after two hours and both channels', () => {
    expect(importantRule()).toEqual({ notifyNew: true, replyHours: 2, channels: ['tg', 'chat'] });
  });

  it.each([
    ['no organisation link', { connected: false }, ['chat'], 'Telegram и чат — через сервер организации; сейчас придёт только уведомление на компьютере.'],
    ['Telegram chosen but not linked', { connected: true, tg: { linked: false } }, ['tg'], 'Telegram ещё не подключён —'],
    ['Telegram linked', { connected: true, tg: { linked: true } }, ['tg', 'chat'], null],
    ['only the chat chosen', { connected: true, tg: { linked: false } }, ['chat'], null],
  ])('notes the channels with %s', (_name, status, channels, note) => {
    expect(channelNote(status, { notifyNew: true, replyHours: 2, channels })).toBe(note);
  });
});

describe('statistics', () => {
  it.each([
    [null, '—'],
    [0, '—'],
    [59, '1 мин'],
    [1500, '25 мин'],
    [5400, '2 ч'],
    [90_000, '1.0 дн.'],
    [-5, '—'],
  ])('reads a response time of %j seconds as %j', (secs, text) => {
    expect(replyTime(secs)).toBe(text);
  });

  it('scales twelve months to the largest value, names every other month and keeps empty months unlabelled', () => {
    const start = (m: number) => Math.floor(new Date(2026, m, 1).getTime() / 1000);
    const months = Array.from({ length: 14 }, (_, i): [number, number, number] => [start(i - 2), i === 13 ? 8 : 0, i === 13 ? 4 : 0]);
    const bars = monthBars(months);
    expect(bars).toHaveLength(12);
    expect(bars[11]).toMatchObject({ from: 1, to: 0.5, label: '8·4', title: 'декабрь 2026: от него 8, от вас 4' });
    expect(bars[0]).toMatchObject({ from: 0, label: '', name: 'янв' });
    expect(bars[1].name).toBe('');
  });

  it('says whose a task is and until when, with the year only when it is not this one', () => {
    const due = Math.floor(new Date(2030, 2, 5, 12).getTime() / 1000);
    expect(taskLine({ title: 'Смета', kind: 'waiting', due }, new Date(2030, 0, 1))).toBe('жду от него: Смета · до 5 мар');
    expect(taskLine({ title: 'Смета', kind: 'waiting', due }, new Date(2029, 11, 31))).toBe('жду от него: Смета · до 5 мар 2030');
    expect(taskLine({ title: 'Позвонить', kind: 'todo' })).toBe('мне сделать: Позвонить');
    expect(shortDate(0)).toBe('—');
  });
});
