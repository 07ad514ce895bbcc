// The demo's mail answers: refusals in Russian, the first-run state without the demo
// flag, in-memory changes that views rely on (trash and restore), and folders and
// counts that agree with the letters they list; a risk map shaped as the application's.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockMail, demoWorldForTests as world } from '../../client/demo/mockMail';
import { supportAddress, threadKeyOf } from '../../client/demo/mailWorld';
import { localBus } from '../../client/demo/bus';
import { queryFolderOfKey, sharedKey, storedInRole } from '../../client/folders';
import { loadMarks, riskFlag } from '../../mail/riskMarks';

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

    // Taking a risk up earns once and marks it in work; dealing with it earns the risk's worth and clears the flag.
    expect(await answer('risk_act', { key: 'reply:6', action: 'work' })).toBe(2);
    expect(await answer('risk_act', { key: 'reply:6', action: 'work' })).toBe(0);
    expect(await answer('risk_act', { key: 'angry:9', action: 'done' })).toBe(30);
    expect(await flags()).toEqual([[6, 'ждут ответа 2 дн. · в работе']]);
    const after = await map();
    expect(after.stats.points).toBe(32);
    expect(after.stats.recent.map((r) => [r.key, r.status, r.how])).toEqual([['angry:9', 'resolved', 'done']]);

    expect(await answer('risk_act', { key: 'reply:6', action: 'snooze' })).toBe(0);
    expect(await flags()).toEqual([]);
    await expect(answer('risk_act', { key: 'reply:6', action: 'forget' })).rejects.toThrow('неизвестное действие: forget');
  });
});
