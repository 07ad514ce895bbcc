// The tasks board's rules as tables: the week's end on any weekday, what each filter keeps
// and its chip counts, an overdue drill, the stored filter read field by field, the
// visible columns, drop positions, date labels, and the editor record both ways.

import { describe, expect, it } from 'vitest';
import {
  chipCount, dateLabel, dropPosition, editorOf, emptyFilter, localMoment, meetingTitles, newEditor, people, readFilter,
  reminderLine, shortName, shownTasks, splitPerson, taskToSave, timeFrame, visibleColumns, type Task, type TaskFilter, type View,
} from '../../planner/taskBoard';

const at = (y: number, m: number, d: number, h = 0, min = 0) => Math.floor(new Date(y, m - 1, d, h, min).getTime() / 1000);

function task(id: number, more: Partial<Task> = {}): Task {
  return {
    id, accountId: null, kind: 'todo', title: 'Задача ' + id, due: null, who: '', messageId: null, quote: '', status: 'open',
    remindAt: null, position: id, whoEmail: '', notifiedAt: null, remindMe: true, remindThem: false, source: 'manual',
    sourceRef: '', sourceTitle: '', sourceMsg: '', originBox: '', ...more,
  };
}

// Wednesday, 11 March 2026, 12:00.
const now = new Date(2026, 2, 11, 12, 0);
const view: View = { now, phone: false, focus: null };
const items = [
  task(1, { due: at(2026, 3, 10, 18), who: 'Иван Петров', source: 'mail', messageId: 7 }),
  task(2, { due: at(2026, 3, 11, 15), kind: 'waiting', who: 'Ольга', whoEmail: 'olga@firm.example', source: 'meeting', sourceTitle: 'Планёрка' }),
  task(3, { due: at(2026, 3, 15, 10), source: 'telegram' }),
  task(4, { due: at(2026, 3, 16, 9), status: 'done', source: '', messageId: 9 }),
  task(5, { kind: 'waiting', source: 'chat' }),
  task(6, { due: at(2026, 3, 1, 18), status: 'done', source: 'meeting', sourceTitle: 'Обзор' }),
];
const ids = (f: Partial<TaskFilter>, v = view) => shownTasks(items, { ...emptyFilter, ...f }, v).map((t) => t.id);

describe('time frame', () => {
  it.each([
    ['Monday', new Date(2026, 2, 9, 8), 7],
    ['Wednesday', new Date(2026, 2, 11, 23, 59), 5],
    ['Sunday covers only itself', new Date(2026, 2, 15, 10), 1],
  ])('%s', (_name, when, days) => {
    const f = timeFrame(when);
    expect(f.day0).toBe(at(when.getFullYear(), when.getMonth() + 1, when.getDate()));
    expect(f.day1 - f.day0).toBe(86_400);
    expect((f.weekEnd - f.day0) / 86_400).toBe(days);
  });

  it('"Эта неделя" on a Sunday keeps that Sunday and not Monday', () => {
    const sunday = { ...view, now: new Date(2026, 2, 15, 9) };
    expect(ids({ when: 'week' }, sunday)).toEqual([3]);
  });
});

describe('filters', () => {
  it.each<[string, Partial<TaskFilter>, number[]]>([
    ['nothing set', {}, [1, 2, 3, 4, 5, 6]],
    ['mine todo', { mine: 'todo' }, [1, 3, 4, 6]],
    ['overdue: open and past due', { when: 'overdue' }, [1]],
    ['today', { when: 'today' }, [2]],
    ['week till Sunday night', { when: 'week' }, [2, 3]],
    ['no due time', { when: 'nodue' }, [5]],
    ['mail includes a letter without a source', { src: 'mail' }, [1, 4]],
    ['chats are chat and Telegram', { src: 'chats' }, [3, 5]],
    ['meeting', { src: 'meeting' }, [2, 6]],
    ['manual', { src: 'manual' }, []],
    ['who in the name, any case, trimmed', { who: '  иван ' }, [1]],
    ['who in the address', { who: 'FIRM.example' }, [2]],
    ['open', { stat: 'open' }, [1, 2, 3, 5]],
    ['done', { stat: 'done' }, [4, 6]],
    ['one meeting', { meet: 'Обзор' }, [6]],
    ['combined', { src: 'meeting', stat: 'open' }, [2]],
  ])('%s', (_name, f, expected) => expect(ids(f)).toEqual(expected));

  it('a phone ignores the mine filter', () => {
    expect(ids({ mine: 'waiting' }, { ...view, phone: true })).toHaveLength(items.length);
  });

  it('the overdue drill keeps open tasks past due before the filters', () => {
    const drill = { ...view, focus: 'overdue' };
    expect(ids({}, drill)).toEqual([1]);
    expect(ids({ stat: 'done' }, drill)).toEqual([]);
  });

  it('each chip counts what its value leaves on top of the other filters', () => {
    const f = { ...emptyFilter, src: 'meeting' };
    expect(['', 'overdue', 'today', 'week', 'nodue'].map((w) => chipCount(items, f, 'when', w, view))).toEqual([2, 0, 1, 1, 0]);
    expect(['mail', 'meeting', 'chats'].map((s) => chipCount(items, f, 'src', s, view))).toEqual([2, 2, 2]);
    expect(chipCount(items, { ...emptyFilter, stat: 'done' }, 'when', 'overdue', view)).toBe(0);
  });
});

describe('stored filter', () => {
  it.each<[string, unknown, TaskFilter]>([
    ['nothing stored', null, emptyFilter],
    ['not an object', 'week', emptyFilter],
    ['unknown field keeps the defaults', { colour: 'red', when: 'week' }, { ...emptyFilter, when: 'week' }],
    ['unknown value of a known field', { when: 'tomorrow', who: 'Ольга', stat: 5 }, { ...emptyFilter, who: 'Ольга' }],
    ['every field', { mine: 'waiting', when: 'nodue', src: 'chats', who: 'x', stat: 'open', meet: 'Обзор' },
      { mine: 'waiting', when: 'nodue', src: 'chats', who: 'x', stat: 'open', meet: 'Обзор' }],
  ])('%s', (_name, stored, expected) => expect(readFilter(stored)).toEqual(expected));
});

describe('visible columns', () => {
  it.each<[string, Partial<TaskFilter>, string | null, boolean, string[]]>([
    ['all', {}, null, false, ['todo', 'waiting', 'done']],
    ['focus on a column', {}, 'waiting', false, ['waiting']],
    ['focus overdue shows all', {}, 'overdue', false, ['todo', 'waiting', 'done']],
    ['mine keeps done', { mine: 'todo' }, null, false, ['todo', 'done']],
    ['mine on a phone', { mine: 'todo' }, null, true, ['todo', 'waiting', 'done']],
    ['open hides done', { stat: 'open' }, null, false, ['todo', 'waiting']],
    ['done only', { stat: 'done', mine: 'waiting' }, null, false, ['done']],
  ])('%s', (_name, f, focus, phone, expected) =>
    expect(visibleColumns({ ...emptyFilter, ...f }, { now, phone, focus })).toEqual(expected));
});

describe('drop position', () => {
  const column = [{ id: 1, position: 1 }, { id: 2, position: 2 }, { id: 3, position: 5 }];
  it.each<[string, readonly { id: number; position: number }[], number, { id: number; after: boolean } | null, number | null]>([
    ['between 1 and 2', column, 9, { id: 2, after: false }, 1.5],
    ['after the first is the same slot', column, 9, { id: 1, after: true }, 1.5],
    ['before the first', column, 9, { id: 1, after: false }, 0],
    ['after the last', column, 9, { id: 3, after: true }, 6],
    ['column space is the end', column, 9, null, 6],
    ['empty column', [], 9, null, 0],
    ['the dragged card is no neighbour', column, 2, { id: 3, after: false }, 3],
    ['alone in its own column', [{ id: 4, position: 7 }], 4, null, 0],
    ['onto itself', column, 2, { id: 2, after: true }, null],
  ])('%s', (_name, list, dragged, slot, expected) => expect(dropPosition(list, dragged, slot)).toBe(expected));
});

describe('labels', () => {
  it.each([
    ['18:00 shows the date alone', at(2026, 3, 13, 18), 'пт, 13 мар'],
    ['another time shows it', at(2026, 3, 13, 9, 5), 'пт, 13 мар, 09:05'],
  ])('%s', (_name, unix, text) => expect(dateLabel(unix)).toBe(text));

  it.each([['Иван Петров <ivan@x.ru>', 'Иван'], ['', 'ответственному'], ['  Ольга ', 'Ольга']])('short name of %j', (who, name) =>
    expect(shortName(who)).toBe(name));

  it('meeting titles newest first once; people in Russian order', () => {
    const more = [...items, task(7, { source: 'meeting', sourceTitle: 'Обзор' }), task(8, { who: 'Анна' }), task(9, { who: 'Ольга' })];
    expect(meetingTitles(more)).toEqual(['Обзор', 'Планёрка']);
    expect(people(more)).toEqual(['Анна', 'Иван Петров', 'Ольга']);
  });
});

describe('editor', () => {
  it('a task due at 18:00 edits with an empty time and saves back to 18:00', () => {
    const t = task(3, { due: at(2026, 3, 13, 18), who: 'Ольга', whoEmail: 'olga@firm.example' });
    const e = editorOf(t, now);
    expect(e).toMatchObject({ date: '2026-03-13', time: '', who: 'Ольга <olga@firm.example>', remind: false, rdate: '2026-03-13', rtime: '10:00' });
    expect(taskToSave(e)?.due).toBe(t.due);
  });

  it('reminder fields come from the reminder, else the due date, else tomorrow', () => {
    expect(editorOf(task(1, { due: at(2026, 3, 13, 9, 30), remindAt: at(2026, 3, 12, 8, 15) }), now))
      .toMatchObject({ date: '2026-03-13', time: '09:30', remind: true, rdate: '2026-03-12', rtime: '08:15' });
    expect(editorOf(task(1), now)).toMatchObject({ date: '', rdate: '2026-03-12', rtime: '10:00' });
    expect(editorOf(task(1, { whoEmail: 'a@b.ru' }), now).who).toBe('a@b.ru');
  });

  it.each<[string, boolean, boolean]>([['todo', true, false], ['waiting', true, true], ['waiting', false, false]])(
    'a new %s task with notify_responsible %s reminds the person: %s', (kind, setting, them) =>
      expect(newEditor(kind, setting, now)).toMatchObject({ kind, remindMe: true, remindThem: them, remind: false, rdate: '2026-03-12', rtime: '10:00' }));

  it.each<[string, string, { who: string; whoEmail: string }]>([
    ['name and address', 'Иван Петров <ivan@x.ru>', { who: 'Иван Петров', whoEmail: 'ivan@x.ru' }],
    ['a trailing comma', 'Иван Петров <ivan@x.ru>,', { who: 'Иван Петров', whoEmail: 'ivan@x.ru' }],
    ['address alone', ' ivan@x.ru ', { who: 'ivan@x.ru', whoEmail: 'ivan@x.ru' }],
    ['name alone', 'Иван,', { who: 'Иван', whoEmail: '' }],
    ['address in brackets only', '<ivan@x.ru>', { who: 'ivan@x.ru', whoEmail: 'ivan@x.ru' }],
  ])('person: %s', (_name, text, expected) => expect(splitPerson(text)).toEqual(expected));

  it.each<[string, Partial<ReturnType<typeof newEditor>>, Partial<ReturnType<typeof taskToSave>> | null, string]>([
    ['no title', { title: '  ' }, null, ''],
    ['no date, no reminder', { title: 'Смета' }, { due: null, remindAt: null }, ''],
    ['date without time is 18:00, reminder at its default time', { title: 'Смета', date: '2026-03-13', remind: true, rdate: '' },
      { due: at(2026, 3, 13, 18), remindAt: at(2026, 3, 13, 10) }, 'Напоминание пт, 13 мар, 10:00: вам'],
    ['the person by letter needs an address', { title: 'Смета', who: 'Иван', remind: true, rdate: '2026-03-12', rtime: '', remindThem: true },
      { who: 'Иван', whoEmail: '', remindThem: false, remindAt: at(2026, 3, 12, 10) }, 'Напоминание чт, 12 мар, 10:00: вам'],
    ['both', { title: 'Смета', who: 'Иван <ivan@x.ru>', remind: true, rdate: '2026-03-12', rtime: '09:00', remindThem: true },
      { remindThem: true, remindAt: at(2026, 3, 12, 9) }, 'Напоминание чт, 12 мар, 09:00: вам и Иван письмом'],
    ['the person only', { title: 'Смета', who: 'ivan@x.ru', remind: true, remindMe: false, remindThem: true },
      { remindMe: false, remindThem: true }, 'Напоминание чт, 12 мар, 10:00: ivan@x.ru письмом'],
    ['nobody', { title: 'Смета', remind: true, remindMe: false }, { remindMe: false }, 'Напоминание чт, 12 мар, 10:00: выключено'],
  ])('saving: %s', (_name, fields, expected, line) => {
    const saved = taskToSave({ ...newEditor('todo', false, now), ...fields });
    if (expected === null) return expect(saved).toBeNull();
    expect(saved).toMatchObject(expected);
    expect(reminderLine(saved!)).toBe(line);
  });

  it('a moment needs a date', () => {
    expect(localMoment('', '10:00')).toBeNull();
    expect(localMoment('2026-03-13', '')).toBe(at(2026, 3, 13));
  });
});
