// The demo's mail answers: refusals in Russian, the first-run state without the demo
// flag, and in-memory changes that views rely on (trash and restore).

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockMail, demoWorldForTests as world } from '../../client/demo/mockMail';
import { threadKeyOf } from '../../client/demo/mailWorld';

async function answer(command: string, args: Record<string, unknown> = {}) {
  const pending = mockMail(command, args);
  pending.catch(() => {});
  await vi.advanceTimersByTimeAsync(80);
  return pending;
}

beforeEach(() => {
  vi.useFakeTimers();
  world.demo = true;
});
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

  it.each([
    ['Re: Fwd[2]: Смета', 's:смета'],
    ['ОТВ: Договор, ред. 3', 's:договор'],
    ['  Планёрка  ', 's:планёрка'],
  ])('thread key of %s', (subject, key) => expect(threadKeyOf(subject)).toBe(key));
});
