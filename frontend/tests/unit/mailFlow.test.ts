// The rules behind the letter list: counts, grouping, operators, the query, the cache and
// the loader that never lets an earlier answer replace a newer list.
import { describe, expect, it } from 'vitest';
import {
  ListCache, ListLoader, blocksOf, rowsToFill, buildQuery, meaningQuery, countCaption, groupRows, listKey, nextRowsPerStep, plural, readOperator, letterWords,
  searchDelayMs,
  type ListAnswer, type ListState, type Row, type Timers,
} from '../../mail/mailFlow';
import { accountGroups, recipientType } from '../../mail/requisites';

const state = (over: Partial<ListState> = {}): ListState => ({
  section: 'inbox', mailbox: null, scope: [], text: '', filter: 'all', sort: 'date_desc', threads: true,
  sender: null, recipient: null, drill: null, semantic: false, ...over,
});
const row = (id: number, date: number, fromName = 'Игорь'): Row => ({
  id, fromName, fromAddr: 'i@x.ru', date, subject: 's', snippet: '', threadCount: 1, threadUnread: 0, hasAttachments: false, tags: [],
});

describe('counts', () => {
  it.each([
    [21, true, 0, false, '21 переписка'], [12, true, 0, false, '12 переписок'], [3, false, 0, false, '3 письма'],
    [111, false, 0, false, '111 писем'], [1500, true, 2, false, '1\u00a0500 переписок · 2 непрочитанных'], [7, true, 3, true, '7 найдено'],
  ])('%i, threads %s, unread %i, search %s', (total, threads, unread, searching, caption) => {
    expect(countCaption(total, unread, threads, searching).replace(/\s/g, ' ')).toBe(caption.replace(/\s/g, ' '));
  });

  it.each([[21, 'письмо'], [12, 'писем'], [3, 'письма'], [11, 'писем'], [104, 'письма'], [0, 'писем']])('%i %s', (n, word) => {
    expect(plural(n, letterWords)).toBe(word);
  });
});

describe('grouping', () => {
  it('groups by day, week, month and by sender', () => {
    const now = new Date(2025, 2, 20, 12); // Thursday 20 March 2025
    const at = (d: number, h = 10) => new Date(2025, 2, d, h).getTime() / 1000;
    const rows = [row(1, at(20)), row(2, at(19)), row(3, at(17)), row(4, at(5)), row(5, new Date(2025, 1, 3).getTime() / 1000)];
    expect(groupRows(rows, 'date_desc', now).map((g) => [g.heading, g.rows.length]))
      .toEqual([['Сегодня', 1], ['Вчера', 1], ['На этой неделе', 1], ['Ранее в этом месяце', 1], ['Февраль 2025', 1]]);
    expect(groupRows([row(1, 1, 'А'), row(2, 1, 'А'), row(3, 1, 'Б')], 'sender', now).map((g) => g.heading)).toEqual(['А', 'Б']);
  });
});

describe('drawing a long list a few rows at a time', () => {
  it('cuts a group into blocks that keep every row once, in order', () => {
    const ids = Array.from({ length: 123 }, (_, i) => i);
    const blocks = blocksOf(ids, 50);
    expect(blocks.map((b) => b.length)).toEqual([50, 50, 23]);
    expect(blocks.flat()).toEqual(ids);
    expect(blocksOf([], 50)).toEqual([]);
  });

  it.each([
    // box height, row height, rows drawn at once
    ['a box of 700 px and rows of 62 px: 12 seen, one cut', 700, 62, 13],
    ['an exact fit still takes one row more', 600, 60, 11],
    ['a tall screen draws what it shows', 1900, 60, 33],
    ['no row measured yet: rows of 60 px are assumed', 700, 0, 13],
    ['a box not laid out yet still draws 8', 0, 62, 8],
  ])('the first screen: %s', (_, box, rowHeight, rows) => {
    expect(rowsToFill(box, rowHeight)).toBe(rows);
  });

  it.each([
    // rows, drawn, took ms, next
    ['a slow window: 8 rows in 24 ms fit 2 in 6 ms, halfway from 8', 8, 8, 24, 5],
    ['a fast browser: 4 rows in 1 ms fit 24, halfway from 4', 4, 4, 1, 14],
    ['never fewer than two, however slow', 2, 2, 400, 2],
    ['never more than 64, however fast', 64, 64, 0, 64],
    ['a step that drew nothing keeps the pace', 10, 0, 30, 10],
  ])('%s', (_, rows, drawn, took, next) => {
    expect(nextRowsPerStep(rows, drawn, took, 6)).toBe(next);
  });
});

describe('search operators and the query', () => {
  it.each([
    ['от: Belov@Remont.ru смета', { kind: 'sender', addr: 'belov@remont.ru', rest: 'смета' }],
    ['TO:anna@x.ru ', { kind: 'recipient', addr: 'anna@x.ru', rest: '' }],
    // An address still being typed is no address yet: it counts once a space follows it.
    ['от: belov@remont.t', null],
    ['кому: anna@x.ru отчёт за март', { kind: 'recipient', addr: 'anna@x.ru', rest: 'отчёт за март' }],
    ['от: Игорь', null],
    ['смета от: belov@x.ru', null],
  ])('%s', (text, expected) => {
    expect(readOperator(text)).toEqual(expected);
  });

  it('takes an address that ends the text when the text is finished', () => {
    expect(readOperator('от: Belov@Remont.test', true)).toEqual({ kind: 'sender', addr: 'belov@remont.test', rest: '' });
  });

  it('sends the folder of mail sections, the inbox for others, and no text for an operator', () => {
    expect(buildQuery(state({ section: 'calendar', text: '  смета ' }), 200)).toMatchObject({ folder: 'inbox', text: 'смета', accountId: null, limit: 200, offset: 0 });
    expect(buildQuery(state({ section: 'shared:help@x.ru:junk', text: 'кому:' }), 200)).toMatchObject({ folder: 'shared:help@x.ru:junk', text: null });
    expect(buildQuery(state({ scope: ['a'], drill: { label: 'd', dateFrom: 1, dateTo: 2 } }), 10, 5))
      .toMatchObject({ accountIds: ['a'], dateFrom: 1, dateTo: 2, limit: 10, offset: 5 });
  });
});

describe('list cache', () => {
  it('keeps the 20 most recently used keys with at most 200 rows each', () => {
    const cache = new ListCache();
    for (let k = 0; k < 21; k++) cache.put('k' + k, Array.from({ length: 250 }, (_, i) => row(i, 0)), 250);
    expect(cache.get('k0')).toBeUndefined();
    expect(cache.get('k1')?.items.length).toBe(200);
    cache.put('k21', [], 0); // k1 was used last, so k2 goes
    expect(cache.get('k2')).toBeUndefined();
    expect(cache.get('k1')?.total).toBe(250);
    expect(cache.size).toBe(20);
  });
});

/** Timers the test fires by hand. */
function manualTimers() {
  const waiting = new Map<number, { f: () => void; ms: number }>();
  let next = 0;
  const timers: Timers = { set: (f, ms) => { waiting.set(++next, { f, ms }); return next; }, clear: (t) => waiting.delete(t as number) };
  return { timers, waiting, fire: () => { const all = [...waiting.values()]; waiting.clear(); all.forEach((w) => w.f()); } };
}

function deferred() {
  let resolve!: (a: ListAnswer) => void, reject!: (e: unknown) => void;
  const promise = new Promise<ListAnswer>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

describe('list loader', () => {
  function setup() {
    const asked: { query: Record<string, unknown>; answer: ReturnType<typeof deferred> }[] = [];
    const painted: { ids: number[]; key: string; fresh: boolean }[] = [];
    const errors: unknown[] = [];
    const meant: Record<string, unknown>[] = [];
    const clock = manualTimers();
    const loader = new ListLoader(
      (query) => { const answer = deferred(); asked.push({ query, answer }); return answer.promise; },
      (a, key, fresh) => painted.push({ ids: a.items.map((r) => r.id), key, fresh }),
      (e) => errors.push(e), clock.timers,
      async (query) => { meant.push(query); return [row(1, 100), row(2, 300), row(3, 200)]; });
    return { loader, asked, painted, errors, clock, meant };
  }
  const answer = (...ids: number[]) => ({ items: ids.map((id) => row(id, 0)), total: ids.length });
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('a stale answer to an earlier query never replaces a newer list', async () => {
    const { loader, asked, painted } = setup();
    loader.change(state({ section: 'inbox' }), 0);
    loader.change(state({ section: 'sent' }), 0);
    loader.change(state({ section: 'sent', sort: 'date_asc' }), 0);
    asked[2].answer.resolve(answer(3));
    await settle();
    asked[0].answer.resolve(answer(1)); // the inbox answers last
    asked[1].answer.resolve(answer(2)); // and so does the sent folder's first question
    await settle();
    expect(painted.filter((p) => p.fresh)).toEqual([{ ids: [3], key: listKey(state({ section: 'sent' })), fresh: true }]);
  });

  it('asks the reload\'s companions once the rows are in, and also after a failed list', async () => {
    const order: string[] = [];
    const list = deferred();
    const loader = new ListLoader(() => { order.push('list'); return list.promise; }, (_a, _key, fresh) => { if (fresh) order.push('painted'); }, () => order.push('failed'),
      manualTimers().timers, async () => [], () => order.push('companions'));
    loader.change(state(), 0);
    await settle();
    expect(order).toEqual(['list']);
    list.resolve(answer(1));
    await settle();
    expect(order).toEqual(['list', 'painted', 'companions']);
    const refused = deferred();
    const failing = new ListLoader(() => refused.promise, () => {}, () => order.push('failed'), manualTimers().timers,
      async () => [], () => order.push('companions'));
    failing.change(state(), 0);
    refused.reject(new Error('нет связи'));
    await settle();
    expect(order.slice(3)).toEqual(['failed', 'companions']);
  });

  it('typing asks once, after the pause that follows the last key; a filter asks at once', async () => {
    const { loader, asked, clock } = setup();
    loader.change(state(), 0);
    expect(asked.length).toBe(1);
    for (const text of ['с', 'см', 'сме']) loader.change(state({ text }), 0);
    expect(asked.length).toBe(1);
    expect([...clock.waiting.values()].map((w) => w.ms)).toEqual([searchDelayMs]);
    clock.fire();
    expect(asked.map((a) => a.query.text)).toEqual([null, 'сме']);
    loader.change(state({ text: 'сме', filter: 'unread' }), 0);
    expect(asked.at(-1)!.query.filter).toBe('unread');
  });

  it('returning to a list paints its cached rows at once, then the fresh ones', async () => {
    const { loader, asked, painted } = setup();
    loader.change(state(), 0);
    asked[0].answer.resolve(answer(1, 2));
    await settle();
    loader.change(state({ section: 'sent' }), 0);
    loader.change(state(), 0);
    expect(painted.at(-1)).toMatchObject({ ids: [1, 2], fresh: false });
    asked[2].answer.resolve(answer(1, 2, 3));
    await settle();
    expect(painted.at(-1)).toMatchObject({ ids: [1, 2, 3], fresh: true });
  });

  it('a failed query reports once and leaves the cached list; a stale failure is silent', async () => {
    const { loader, asked, painted, errors } = setup();
    loader.change(state(), 0);
    loader.change(state({ filter: 'unread' }), 0);
    asked[0].answer.reject(new Error('старый'));
    asked[1].answer.reject(new Error('Хранилище занято'));
    await settle();
    expect(errors.map((e) => (e as Error).message)).toEqual(['Хранилище занято']);
    expect(painted.every((p) => !p.fresh)).toBe(true);
  });

  it('the meaning switch searches by meaning only with text and no person filter', async () => {
    const { loader, asked, painted, meant, clock } = setup();
    const person = { addr: 'a@x.ru', name: '' };
    loader.change(state({ semantic: true }), 0);
    loader.change(state({ semantic: true, text: 'смета', sender: person }), 0);
    loader.change(state({ semantic: true, text: 'смета', recipient: person }), 0);
    clock.fire();
    expect([asked.length, meant.length]).toEqual([2, 0]);
    loader.change(state({ semantic: true, section: 'archive', scope: ['b1'], mailbox: 'b1', text: ' смета ' }), 0);
    clock.fire();
    await settle();
    expect(meant).toEqual([{ query: 'смета', accountId: 'b1', folder: 'archive', limit: 25, accounts: ['b1'] }]);
    expect(painted.at(-1)).toMatchObject({ ids: [2, 3, 1], fresh: true });
    expect(listKey(state({ semantic: true, text: 'смета' }))).not.toBe(listKey(state({ text: 'смета' })));
    expect(listKey(state({ semantic: true }))).toBe(listKey(state()));
  });

  it.each([['sent', 'sent'], ['archive', 'archive'], ['junk', 'inbox'], ['calendar', 'inbox']])(
    'the search by meaning of section %s looks in %s', (section, folder) =>
      expect(meaningQuery(state({ section, text: 'x', semantic: true })).folder).toBe(folder));

  it('asks for at least the rows already loaded', () => {
    const { loader, asked } = setup();
    loader.change(state(), 450);
    expect(asked[0].query.limit).toBe(450);
  });
});

describe('requisites', () => {
  it.each([
    ['40702810900000012345', '40702 810 9 0000 0012345'],
    ['4070281', '40702 81'],
  ])('%s', (account, shown) => expect(accountGroups(account)).toBe(shown));
  it.each([['770012345678', 'ИП / физлицо'], ['7700123456', 'организация'], [undefined, 'получатель не указан']])('%s', (inn, kind) => {
    expect(recipientType(inn)).toBe(kind);
  });
});
