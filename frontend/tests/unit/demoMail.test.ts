// @vitest-environment jsdom
// The demo's mail answers: refusals in Russian, the first-run state without the demo
// flag, in-memory changes that views rely on (trash and restore), and folders and
// counts that agree with the letters they list; records shaped as the application's,
// key for key, read by the page's own consumers.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockMail, demoWorldForTests as world } from '../../client/demo/mockMail';
import { buildProposals, supportAddress, threadKeyOf } from '../../client/demo/mailWorld';
import { orgModelFor, type modelsMode } from '../../client/modelsMode.svelte';
import { proposalNotice } from '../../mail/letterTasks';
import { replyRecipients, type SourceLetter } from '../../writing/letterRules';
import { localBus } from '../../client/demo/bus';
import { folderTitle, queryFolderOfKey, sharedKey, storedInRole } from '../../client/folders';
import { openTaskCount } from '../../shell/railCounts';
import { loadMarks, riskFlag } from '../../mail/riskMarks';
import { readAnswer } from '../../assistant/assistantRules';
import { checkedPlan, type ApplyResult, type EditPlan, type Obligations } from '../../documents/docAssistant';

async function answer(command: string, args: Record<string, unknown> = {}) {
  const pending = mockMail(command, args);
  pending.catch(() => {});
  await vi.advanceTimersByTimeAsync(80);
  return pending;
}

beforeEach(() => {
  vi.useFakeTimers();
  world.demo = true;
  world.moved.clear();
  world.purged.clear();
});

interface Listed { items: { id: number; seen: boolean }[]; total: number }
const listed = async (key: string) => (await answer('query_messages', { query: { folder: queryFolderOfKey(key) } })) as Listed;
const ids = (l: Listed) => l.items.map((i) => i.id).sort((a, b) => a - b);
afterEach(() => vi.useRealTimers());

describe('demo mail', () => {
  it.each([
    ['send_message', 'Из демо-ящика письма не отправляются — подключите настоящий ящик'],
    ['open_attachment', 'В демо-ящике вложения вымышленные — открыть файл нельзя'],
    ['x', 'мок не знает команду x'],
  ])('refuses %s', async (command, text) => {
    await expect(answer(command)).rejects.toThrow(text);
  });

  it('shows the first-run state without the demo flag, and after the mailbox is removed', async () => {
    expect((await answer('accounts')) as unknown[]).toHaveLength(1);
    await answer('remove_account', { accountId: 'demo' });
    expect(await answer('accounts')).toEqual([]);
    expect(await answer('query_messages', { query: { folder: 'inbox' } })).toEqual({ items: [], total: 0 });
    expect(await answer('events_for_message', { messageId: 2 })).toEqual([]);
    await answer('seed_demo');
    expect((await answer('accounts')) as unknown[]).toHaveLength(1);
  });

  it('groups a thread under its newest letter', async () => {
    const { items } = (await answer('query_messages', { query: { folder: 'inbox', threads: true } })) as { items: { subject: string; threadCount: number }[] };
    const estimate = items.find((i) => i.subject.startsWith('Смета'));
    expect(estimate).toMatchObject({ subject: 'Смета на ремонт квартиры, ред. 2', threadCount: 2 });
  });

  it('brings a deleted task back from the trash at the head of the list', async () => {
    await answer('save_task', { id: null, title: 'Первая' });
    const second = await answer('save_task', { id: null, title: 'Вторая' });
    await answer('delete_task', { id: second });
    const [entry] = (await answer('trash_list')) as { id: string }[];
    await answer('trash_restore', { id: entry.id });
    const tasks = (await answer('tasks')) as { id: unknown; title: string }[];
    expect(tasks[0]).toMatchObject({ id: second, title: 'Вторая' });
  });

  it('lists in "Спам" only the letters in junk, and nothing before one is moved there', async () => {
    expect(await listed('junk')).toEqual({ items: [], total: 0 });
    await answer('move_messages', { ids: [7], action: 'junk' });
    expect(ids(await listed('junk'))).toEqual([7]);
    expect(ids(await listed('inbox'))).not.toContain(7);
    // Counted as the root counts the real back end's answer: by the folders' roles.
    const stats = [await answer('folder_stats', { accountId: 'demo' })];
    expect([storedInRole(stats, 'trash'), storedInRole(stats, 'junk')]).toEqual([0, 1]);
  });

  it('opens a shared mailbox on its own letters, folder by folder, apart from the owner\'s', async () => {
    const own = ids(await listed('inbox'));
    const sharedInbox = ids(await listed(sharedKey(supportAddress)));
    const sharedTrash = ids(await listed(sharedKey(supportAddress, 'trash')));
    expect(sharedInbox).toEqual([9, 10]);
    expect(sharedTrash).toEqual([11]);
    expect(own.filter((id) => [...sharedInbox, ...sharedTrash].includes(id))).toEqual([]);
    expect((await listed('trash')).total).toBe(0);

    // The rail's counts are those of the letters listed, and follow a move.
    const unread = async () => {
      const [box] = (await answer('shared_boxes', { accountId: 'demo' })) as { unread: number; folders: { kind: string; unread: number }[] }[];
      return { box: box.unread, ...Object.fromEntries(box.folders.map((f) => [f.kind, f.unread])) };
    };
    expect(await unread()).toEqual({ box: 2, inbox: 2, 'f:Счета': 0, trash: 1 });
    await answer('move_messages', { ids: [11], action: 'inbox' });
    expect(ids(await listed(sharedKey(supportAddress)))).toEqual([9, 10, 11]);
    expect(await unread()).toEqual({ box: 3, inbox: 3, 'f:Счета': 0, trash: 0 });
  });

  it('counts the mailbox\'s inbox as the inbox lists it', async () => {
    const agree = async () => {
      const [box] = (await answer('accounts')) as { stored: number; remoteTotal: number; unread: number }[];
      const inbox = await listed('inbox');
      expect(box.stored).toBe(inbox.total);
      expect(box.remoteTotal).toBe(inbox.total);
      expect(box.unread).toBe(inbox.items.filter((i) => !i.seen).length);
      return box.stored;
    };
    expect(await agree()).toBe(7);
    await answer('move_messages', { ids: [1], action: 'trash' });
    expect(await agree()).toBe(6);
  });

  it.each([
    ['QQ==', 1], ['QUI=', 2], ['QUJD', 3], ['QUJDRA==', 4], ['', 0],
  ])('keeps a meeting file of %s as %i bytes', async (data, size) => {
    const uid = await answer('create_invite', { accountId: 'demo', files: [{ name: 'a.txt', mime: 'text/plain', data }] });
    expect(await answer('event_files', { accountId: 'demo', uid })).toEqual([expect.objectContaining({ name: 'a.txt', size })]);
  });

  it.each([
    ['Re: Fwd[2]: Смета', 's:смета'],
    ['ОТВ: Договор, ред. 3', 's:договор'],
    ['  Планёрка  ', 's:планёрка'],
  ])('thread key of %s', (subject, key) => expect(threadKeyOf(subject)).toBe(key));

  it('simulates the index of the search by meaning: ready 300 ms after enabling, letters scored by shared words', async () => {
    world.meaning = { downloaded: false, ready: false };
    expect(await answer('semantic_status')).toMatchObject({ ready: false, downloaded: false });
    const progress: unknown[] = [];
    const off = localBus.on('semantic-progress', (p) => progress.push(p));
    await answer('semantic_enable');
    expect(progress).toEqual([]);
    await vi.advanceTimersByTimeAsync(300);
    off();
    expect(progress).toEqual([{ phase: 'ready', done: 0, total: 0 }]);
    expect(await answer('semantic_status')).toMatchObject({ ready: true, downloaded: true });
    // Words of three letters or more, matched by their first five: "до" counts for nothing.
    const found = (q: string, folder: string) =>
      answer('semantic_search', { query: q, folder, accountId: 'demo', limit: 25 }) as Promise<{ id: number; score: number }[]>;
    const inbox = await found('ремонтом квартиры до пятницы', 'inbox');
    expect(inbox.map((r) => [r.id, Math.round(r.score * 3)])).toEqual([[1, 3], [4, 2], [2, 1], [6, 1]]);
    expect((await found('ремонтом', 'sent')).map((r) => r.id)).toEqual([8]);
    expect(await found('до на', 'inbox')).toEqual([]);
  });
});

describe('demo day briefing', () => {
  it('answers the keys of the application, in its order, with two weeks behind and one ahead', async () => {
    world.tasks.length = 0;
    await answer('save_task', { id: null, kind: 'todo', title: 'Согласовать смету', due: Math.floor(Date.now() / 1000) + 60 });
    const brief = (await answer('brief', { accounts: null })) as Record<string, any>;
    expect(Object.keys(brief)).toEqual(['important', 'events', 'deadlines', 'proposals', 'unread', 'perDay', 'topSenders', 'tasksTodo',
      'tasksWaiting', 'tasksDoneWeek', 'eventsWeek', 'proposalsWeek', 'weekAhead', 'telegram']);
    expect([brief.perDay.length, brief.weekAhead.length, brief.tasksTodo]).toEqual([14, 7, 1]);
    expect(brief.deadlines.map((d: { title: string; group: number[] }) => [d.title, d.group.length])).toEqual([['Согласовать смету', 1]]);
    expect(brief.weekAhead.flatMap((d: { deadlines: string[] }) => d.deadlines)).toEqual(['Согласовать смету']);
    world.tasks.length = 0;
  });
});

describe('demo risk map', () => {
  beforeEach(() => {
    world.risks.clear();
    world.riskPoints = 0;
  });

  type Map = { items: Record<string, unknown>[]; stats: Record<string, unknown> & { periods: Record<string, unknown>[]; recent: Record<string, unknown>[] } };
  const map = async () => (await answer('risk_map', { accounts: null })) as Map;
  const marks = async () => loadMarks(() => answer('risk_map', { accounts: null }), () => answer('vip_emails'));
  const flags = async () => [...(await marks()).risks].map(([id, r]) => [id, riskFlag(r, Date.now() / 1000)]);

  it('answers the keys of the application, in its order', async () => {
    const answer = await map();
    expect(Object.keys(answer)).toEqual(['items', 'stats', 'partial']);
    for (const item of answer.items)
      expect(Object.keys(item)).toEqual(['key', 'kind', 'level', 'who', 'email', 'title', 'quote', 'at', 'source', 'sourceTitle',
        'messageId', 'taskId', 'proposalId', 'chatId', 'status', 'firstSeen', 'until', 'how']);
    expect(Object.keys(answer.stats)).toEqual(['points', 'streak', 'periods', 'recent', 'since']);
    expect(answer.stats.periods.map((p) => [p.name, (p.series as unknown[]).length])).toEqual([['month', 30], ['quarter', 13], ['year', 12]]);
    expect(Object.keys(answer.stats.periods[0])).toEqual(['name', 'appeared', 'mitigated', 'byMe', 'points', 'series']);
  });

  it('flags the list rows, and the flags follow what the user does with the risks', async () => {
    expect(await flags()).toEqual([[6, 'ждут ответа 2 дн.'], [9, 'недовольство']]);

    // Each action earns the demo's fixed points and leaves its status; dealing with a risk clears the flag.
    expect(await answer('risk_act', { key: 'reply:6', action: 'work' })).toBe(2);
    expect(await answer('risk_act', { key: 'angry:9', action: 'done' })).toBe(20);
    expect(await flags()).toEqual([[6, 'ждут ответа 2 дн. · в работе']]);
    const after = await map();
    expect(after.stats.points).toBe(22);
    expect(after.stats.recent.map((r) => [r.key, r.status, r.how])).toEqual([['angry:9', 'resolved', 'done']]);

    expect(await answer('risk_act', { key: 'reply:6', action: 'snooze' })).toBe(0);
    expect(await flags()).toEqual([]);
    expect(await answer('risk_act', { key: 'reply:6', action: 'forget' })).toBe(0);
    expect((await map()).stats.points).toBe(22);
  });
});

// The keys each record has in the application's answer, in its order.
const keysOf = {
  folderStat: ['role', 'name', 'stored', 'remote'],
  letter: ['id', 'accountId', 'fromName', 'fromAddr', 'subject', 'snippet', 'date', 'seen', 'hasAttachments', 'tags', 'threadCount',
    'threadUnread', 'threadKey', 'messageId', 'references', 'to', 'cc', 'bodyText', 'bodyHtml', 'fullLoaded', 'attachments', 'alerts'],
  sharedBox: ['accountId', 'address', 'name', 'remote', 'icon', 'color', 'notify', 'unread', 'stored', 'folders'],
  sharedFolder: ['kind', 'name', 'unread', 'stored'],
  calendarEvent: ['accountId', 'event', 'response', 'messageId', 'also', 'orphan'],
  event: ['uid', 'summary', 'start', 'end', 'allDay', 'location', 'description', 'url', 'organizer', 'organizerName', 'attendees',
    'replies', 'sequence', 'status', 'method', 'rawStart', 'rawEnd', 'rrule', 'exdates', 'recurrenceId', 'conference', 'private'],
  trashItem: ['id', 'kind', 'title', 'detail', 'deletedAt', 'accountId'],
  signature: ['id', 'name', 'html', 'text', 'isDefault'],
  askResult: ['text', 'model', 'latencyMs', 'sent', 'masked'],
  task: ['id', 'accountId', 'kind', 'title', 'due', 'who', 'messageId', 'quote', 'status', 'doneAt', 'remindAt', 'position', 'whoEmail',
    'notifiedAt', 'remindMe', 'remindThem', 'source', 'sourceRef', 'sourceTitle', 'sourceMsg', 'originBox'],
  proposal: ['id', 'accountId', 'messageId', 'kind', 'quote', 'title', 'start', 'hasTime', 'who', 'source', 'status', 'dated', 'createdAt',
    'letterDate', 'originRef', 'originTitle', 'originMsg', 'originBox'],
  providers: ['items', 'defaultId'],
  provider: ['id', 'name', 'config'],
  modelsStatus: ['org', 'orgs', 'local', 'checks', 'boxes', 'needsOwn'],
};
const sameKeys = (record: unknown, keys: string[]) => expect(Object.keys(record as object).sort()).toEqual([...keys].sort());

describe('demo mailbox records in the application\'s shape', () => {
  it.each([
    ['folder_stats', { accountId: 'demo' }, keysOf.folderStat],
    ['shared_boxes', { accountId: 'demo' }, keysOf.sharedBox],
    ['events_between', { from: 0, to: 2 ** 40 }, keysOf.calendarEvent],
    ['events_for_message', { messageId: 2 }, keysOf.calendarEvent],
  ])('%s answers a list of whole records', async (command, args, keys) => {
    const rows = (await answer(command, args)) as unknown[];
    expect(rows.length).toBeGreaterThan(0);
    for (const row of rows) sameKeys(row, keys);
  });

  it('answers a letter with its addresses as text, and the writer answers all of them', async () => {
    const letter = (await answer('message', { id: 1, peek: true })) as Record<string, unknown>;
    sameKeys(letter, keysOf.letter);
    expect([letter.to, letter.cc]).toEqual(['anna.sokolova@vorna-demo.ru', '']);
    const thread = (await answer('thread', { accountId: 'demo', key: 's:смета на ремонт квартиры', peek: true })) as SourceLetter[];
    const own = thread.find((l) => l.id === 8)!;
    expect(replyRecipients('reply_all', own, 'anna.sokolova@vorna-demo.ru')).toEqual({ to: 'belov@remont-profi.ru', cc: '' });
  });

  it('answers an event, a shared folder and the single records with every field', async () => {
    const [meeting] = (await answer('events_for_message', { messageId: 2 })) as { event: Record<string, unknown> }[];
    sameKeys(meeting.event, keysOf.event);
    const [box] = (await answer('shared_boxes', { accountId: 'demo' })) as { folders: unknown[] }[];
    for (const f of box.folders) sameKeys(f, keysOf.sharedFolder);
    sameKeys(await answer('mail_default_status'), ['supported', 'isDefault', 'current']);
    sameKeys(await answer('domain_info', { email: 'a@b.ru' }), ['provider', 'source', 'mx', 'vorna', 'service', 'password']);
    sameKeys(await answer('dossier_counts', { accounts: null }), ['dir', 'book', 'bookIn']);
    expect(await answer('vip_stop_mid', { mid: '<x@y>' })).toBe(false);
    expect(await answer('email_for_name', { name: 'Никто' })).toBe('');
    expect(await answer('org_rules_refresh')).toEqual([]);
    // The guess of the servers names the calendar address beside them, as the application guesses it.
    expect(await answer('discover_servers', { email: 'a@b.ru' })).toEqual({
      servers: { imapHost: 'mail.b.ru', imapPort: 993, smtpHost: 'mail.b.ru', smtpPort: 465, caldav: 'https://mail.b.ru' },
      source: 'guess', name: '', password: true,
    });
  });

  it('names a shared box\'s folders of known roles by the role, its own folders by their name, and counts as the application', async () => {
    const [box] = (await answer('shared_boxes', { accountId: 'demo' })) as
      { unread: number; stored: number; folders: { kind: string; name: string; stored: number }[] }[];
    expect(box.folders.map((f) => [f.name, folderTitle(f.kind, f.name)])).toEqual([['', 'Входящие'], ['Счета', 'Счета'], ['', 'Корзина']]);
    // The trash's letter is stored but not counted unread.
    expect([box.unread, box.stored]).toEqual([2, 3]);
    await answer('add_shared_box', { accountId: 'demo', address: ' Office ', name: null });
    const added = ((await answer('shared_boxes', { accountId: 'demo' })) as { address: string; name: string }[]).at(-1)!;
    expect(added).toMatchObject({ address: 'office@vorna-demo.ru', name: '' });
    world.shared.pop();
  });
});

describe('demo writing records in the application\'s shape', () => {
  beforeEach(() => {
    world.signatures = [];
    world.trash = [];
    world.tasks = [];
    world.proposals = buildProposals();
  });

  it('answers every signature change with the whole list, numbered, and keeps a deleted one in the trash', async () => {
    const first = (await answer('save_signature', { signature: { id: 0, name: ' Основная ', html: '<p>А</p>', text: 'А', isDefault: false } })) as Record<string, unknown>[];
    expect(first).toHaveLength(1);
    sameKeys(first[0], keysOf.signature);
    expect(first[0]).toMatchObject({ name: 'Основная', isDefault: true });
    expect(typeof first[0].id).toBe('number');
    const two = (await answer('save_signature', { signature: { id: 0, name: 'Короткая', html: '', text: 'Б', isDefault: true } })) as { id: number; isDefault: boolean }[];
    expect(two.map((s) => s.isDefault)).toEqual([false, true]);
    expect(((await answer('set_default_signature', { id: null })) as { isDefault: boolean }[]).some((s) => s.isDefault)).toBe(false);
    expect(await answer('delete_signature', { id: two[0].id })).toEqual([expect.objectContaining({ name: 'Короткая' })]);
    const [entry] = (await answer('trash_list')) as Record<string, unknown>[];
    sameKeys(entry, keysOf.trashItem);
    expect(entry).toMatchObject({ kind: 'signature', title: 'Основная' });
    expect(await answer('trash_restore', { id: entry.id })).toEqual(entry);
    expect((await answer('signatures')) as unknown[]).toHaveLength(2);
    await expect(answer('trash_restore', { id: entry.id })).rejects.toThrow('не найдено: в корзине');
  });

  it.each([
    ['ask_stream', { requestId: 'r1', messageId: 1, question: 'Что с реквизитами?' }],
    ['writer_stream', { requestId: 'r2', messageIds: [1], task: 'reply', instruction: 'коротко' }],
    ['ask', { messageId: 1, question: 'Кто пишет?' }],
  ])('%s answers what was sent as the model\'s messages', async (command, args) => {
    const pending = mockMail(command, args);
    await vi.advanceTimersByTimeAsync(60_000);
    const result = (await pending) as { sent: unknown };
    sameKeys(result, keysOf.askResult);
    expect(result.sent).toEqual([{ role: 'user', content: expect.any(String) }]);
  });

  it('schedules a letter as the writer sends it and gives the whole letter back on cancelling', async () => {
    const out = { to: 'belov@remont-profi.ru, orlov@vorna-demo.ru', cc: '', subject: 'Смета', body: 'Игорь, подтверждаю.', html: null,
      inReplyTo: null, references: [], attachments: [] };
    const id = await answer('schedule_send', { accountId: 'demo', out, sendAt: 2_000_000_000 });
    const row = ((await answer('list_scheduled')) as Record<string, unknown>[]).find((s) => s.id === id)!;
    sameKeys(row, ['id', 'accountId', 'sendAt', 'status', 'error', 'to', 'subject', 'snippet']);
    expect(row).toMatchObject({ to: out.to, snippet: out.body, status: 'pending' });
    expect(await answer('cancel_scheduled', { id })).toEqual({ ...out, forwardOf: null, calendar: null, fromAddr: null });
    // The letter waiting from the start reads the same way.
    expect(await answer('cancel_scheduled', { id: 1 })).toMatchObject({ to: 'orlov@vorna-demo.ru', cc: '', html: null });
  });

  it('keeps a summary with the time it was made', async () => {
    await answer('save_summary', { messageIds: [2, 1], text: 'Сводка', model: 'mock' });
    sameKeys(await answer('cached_summary', { messageIds: [1, 2] }), ['text', 'model', 'createdAt']);
  });

  it('proposes from a letter as the application answers, and the reader\'s notice follows it', async () => {
    const propose = () => answer('propose_from_message', { messageId: 3, kind: 'request', title: 'Отчёт по бюджету', quote: '' });
    expect(proposalNotice(await propose())).toBe('Добавлено в «Предложения» — примите там');
    expect(proposalNotice(await propose())).toBe('Такое предложение уже есть');
    await expect(answer('propose_from_message', { messageId: 3, kind: 'idea', title: 'Что-то' })).rejects.toThrow('Неверное предложение');
    const list = (await answer('proposals')) as Record<string, unknown>[];
    for (const p of list) sameKeys(p, keysOf.proposal);
    expect(list.at(-1)).toMatchObject({ title: 'Отчёт по бюджету', who: 'Дмитрий Орлов', source: 'mail', dated: false });
  });

  it('an edited task keeps its letter and source; only a new reminder time forgets the last reminding', async () => {
    const id = await answer('save_task', { id: null, kind: 'todo', title: 'Смета', who: '', messageId: 1, quote: 'пришлю' });
    await answer('mark_task_notified', { id });
    const edit = { id, kind: 'waiting', title: 'Смета к пятнице', due: null, who: 'Иван', remindAt: null, whoEmail: '', remindMe: true, remindThem: false };
    await answer('save_task', edit);
    const find = async () => ((await answer('tasks')) as Record<string, unknown>[]).find((t) => t.id === id)!;
    expect(await find()).toMatchObject({ title: 'Смета к пятнице', kind: 'waiting', source: 'mail', messageId: 1, quote: 'пришлю' });
    expect((await find()).notifiedAt).not.toBeNull();
    await answer('save_task', { ...edit, remindAt: 1_900_000_000 });
    expect((await find()).notifiedAt).toBeNull();
  });

  it('makes a task of an accepted deadline, due when the acceptance says, none without a date', async () => {
    await answer('accept_proposal', { id: 1, title: 'Подтвердить смету', start: 1_900_000_000, hasTime: false, response: 'todo' });
    const tasks = (await answer('tasks')) as Record<string, unknown>[];
    expect(tasks.find((t) => t.title === 'Подтвердить смету')).toMatchObject({ kind: 'todo', due: 1_900_000_000 });
    await answer('accept_proposal', { id: 5, title: 'Без срока', start: 0, hasTime: false, response: 'todo' });
    expect(((await answer('tasks')) as Record<string, unknown>[]).find((t) => t.title === 'Без срока')).toMatchObject({ due: null });
  });

  it('keeps tasks as the application lists them: open or done by status, the done column closing one', async () => {
    const id = await answer('save_task', { id: null, kind: 'todo', title: 'Позвонить', due: null, who: '', source: 'assistant', messageId: 1 });
    await answer('accept_proposal', { id: 5, title: 'Подписать заявление', start: 0, response: 'todo' });
    const open = async () => ((await answer('tasks')) as Record<string, unknown>[]);
    for (const t of await open()) sameKeys(t, keysOf.task);
    expect((await open()).find((t) => t.id === id)).toMatchObject({ status: 'open', source: 'assistant', messageId: 1 });
    await answer('set_task_done', { id, done: true });
    const accepted = (await open()).find((t) => t.title === 'Подписать заявление')!;
    expect(accepted).toMatchObject({ kind: 'todo', source: 'mail', messageId: 6 });
    await answer('move_task', { id: accepted.id, column: 'done', position: 1 });
    expect((await open()).map((t) => t.status)).toEqual(['done', 'done']);
    expect(openTaskCount(await open())).toBe(0);
    await answer('move_task', { id, column: 'waiting', position: 0 });
    expect((await open()).find((t) => t.id === id)).toMatchObject({ status: 'open', kind: 'waiting', doneAt: null });
    expect(openTaskCount(await open())).toBe(1);
  });
});

describe('demo model settings in the application\'s shape', () => {
  const initial = structuredClone(world.providers);
  beforeEach(() => {
    world.providers = structuredClone(initial);
    world.modelsLocal = false;
  });

  it('answers the provider list, with each entry\'s settings, after every change', async () => {
    const check = (list: unknown) => {
      sameKeys(list, keysOf.providers);
      for (const p of (list as { items: unknown[] }).items) sameKeys(p, keysOf.provider);
      return list as { items: { id: string; name: string; config: { model: string; kind: string } }[]; defaultId: string | null };
    };
    const first = check(await answer('providers'));
    // What the assistant's model picker shows of an entry.
    expect(first.items.map((p) => p.name + ' · ' + p.config.model)).toEqual(['Claude · claude-sonnet', 'GigaChat · GigaChat-Pro']);
    const saved = check(await answer('save_provider', { entry: { id: '', name: 'Свой', config: { kind: 'open_ai_compatible', model: 'gpt-4o' } } }));
    expect(saved.items).toHaveLength(3);
    expect(check(await answer('set_default_provider', { id: 'p2' })).defaultId).toBe('p2');
    expect(check(await answer('remove_provider', { id: 'p2' })).defaultId).toBe('p1');
    await expect(answer('set_default_provider', { id: 'p9' })).rejects.toThrow('не найдено: p9');
    expect(await answer('gateway_name')).toBe('Claude');
  });

  it('answers where models come from, the probe and the clearing as the application does', async () => {
    const status = await answer('models_mode', { refresh: false });
    sameKeys(status, keysOf.modelsStatus);
    expect(orgModelFor({ ...(status as typeof modelsMode), loaded: true, details: false }, 'demo')).toBeNull();
    expect(await answer('set_models_local', { local: true })).toMatchObject({ local: true, org: null });
    sameKeys(await answer('set_models_primary', { accountId: 'demo' }), keysOf.modelsStatus);
    const probe = await answer('test_gateway', { config: { kind: 'anthropic', model: 'claude-haiku' } });
    sameKeys(probe, keysOf.askResult);
    expect(probe).toMatchObject({ text: 'готов' });
    sameKeys(await answer('clear_model_results', { dry: true }), ['summaries', 'facts', 'proposals', 'analyzed']);
    const models = (await answer('provider_models', { config: { kind: 'giga_chat' } })) as string[];
    expect(models).toEqual([...models].sort());
  });
});

describe('demo dossier', () => {
  interface Row { id: number; name: string; emails: string[]; inDossier: boolean; isOwner: boolean; received: number }
  it('lists the owner and who wrote, makes a suggested person a card, and keeps what was saved', async () => {
    const rows = (await answer('persons', { q: '', category: '', accounts: null })) as Row[];
    expect(rows[0].isOwner).toBe(true);
    expect(rows.every((r) => r.inDossier)).toBe(true);
    const belov = rows.find((r) => r.emails.includes('belov@remont-profi.ru'))!;
    expect(belov.received).toBeGreaterThan(0);

    const [offered] = (await answer('persons_suggested', { accounts: null })) as { emails: string[] }[];
    const { id } = (await answer('person_add', { email: offered.emails[0], accounts: null })) as { id: number };
    const card = (await answer('person_card', { email: null, id, accounts: null })) as { person: Record<string, unknown>; stats: { months: unknown[] } };
    expect(card.person).toMatchObject({ id, emails: offered.emails, curated: true });
    expect(card.stats.months).toHaveLength(12);

    expect(await answer('person_save', { person: { ...card.person, org: 'ООО Север' } })).toBe(id);
    const again = (await answer('person_card', { email: offered.emails[0], id: null, accounts: null })) as { person: { org: string } };
    expect(again.person.org).toBe('ООО Север');
    const suggested = (await answer('persons_suggested', { accounts: null })) as { emails: string[] }[];
    expect(suggested.map((s) => s.emails[0])).not.toContain(offered.emails[0]);
  });
});

describe('the assistant', () => {
  it('reports a step of the run first, then an answer the panel reads whole, with a reply card to a found letter', async () => {
    const steps: unknown[] = [];
    const off = localBus.on('agent-step', (p) => steps.push(p));
    const pending = mockMail('agent_run', { requestId: 'r1', prompt: 'Что важного?', history: [], accounts: [] });
    await vi.advanceTimersByTimeAsync(80 + 600);
    expect(steps).toEqual([expect.objectContaining({ requestId: 'r1', tool: 'search_mail' })]);
    await vi.advanceTimersByTimeAsync(600);
    off();
    const r = readAnswer(await pending);
    expect(r.answer).not.toBe('');
    expect(r.steps).toHaveLength(1);
    expect(r.messages.map((m) => m.id)).toEqual([1, 2]);
    expect(r.cards).toEqual([expect.objectContaining({ type: 'email', reply_to: 1 })]);
  });
});

describe('demo document assistant', () => {
  const contract = { messageId: 2, index: 0 };

  it('plans edits of the sample contract, writes the ticked ones and finds its duties once', async () => {
    world.proposals = buildProposals();
    const plan = (await answer('doc_edit_plan', { src: contract, instruction: 'Внеси правки' })) as EditPlan;
    const sent = checkedPlan(plan.plan, plan.items, plan.items.map((i) => i.ok));
    expect(plan.items.map((i) => i.ok)).toEqual([true, true, false]);
    expect(sent.edits).toHaveLength(1);
    const applied = (await answer('doc_edit_apply', { src: contract, plan: sent })) as ApplyResult;
    expect([applied.done, applied.file.name]).toEqual([2, 'Проект_договора_дарения (правки).docx']);
    expect(await answer('doc_output', { name: applied.file.name, data: applied.file.data, save: true })).toBe('Загрузки/Проект_договора_дарения (правки).docx');

    const before = ((await answer('proposals')) as unknown[]).length;
    const first = (await answer('doc_obligations', { src: contract })) as Obligations;
    expect([first.ourSide, first.duties.length, first.added]).toEqual(['Одаряемый', 3, 2]);
    expect((await answer('proposals')) as unknown[]).toHaveLength(before + 2);
    expect(((await answer('doc_obligations', { src: contract })) as Obligations).added).toBe(0);
    world.proposals = buildProposals();
  });

  it('refuses an attachment the letter does not have', async () => {
    await expect(answer('doc_edit_plan', { src: { messageId: 2, index: 5 }, instruction: 'x' })).rejects.toThrow('Вложение не найдено');
  });
});
