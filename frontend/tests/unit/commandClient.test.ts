// The command client against the back end's own list of commands, and the argument
// rules that the table alone cannot show: scope, defaults, sender identity, refresh.

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { chatCommands, directCommands, mailCommands, telegramCommands } from '../../client/commandTable';
import { buildOperation, openLinkWith, remembersAbsence, setMeetLinkHandler, routeCommand, type Args } from '../../client/commandClient';
import { refresh, bumpRefresh } from '../../client/refresh';
import { setScope, toggleScope, scopeList, pruneScope } from '../../client/scope';
import { setTransportEnv } from '../../client/web/transport';

const goldenFile = fileURLToPath(new URL('../../../tests/commands/command_names.txt', import.meta.url));
const golden = new Set(
  readFileSync(goldenFile, 'utf8').split('\n').filter((l) => l.trim() && !l.startsWith('#')).map((l) => l.split(/\s+/)[0]),
);

function recorder() {
  const calls: { command: string; args: Args }[] = [];
  const call = async (command: string, args: Args = {}) => {
    calls.push({ command, args });
    return null;
  };
  return { calls, call };
}
const row = (rows: typeof mailCommands, op: string) => rows.find((r) => r[1] === op)!;

// Scope changes bump the counters through a 150 ms timer; fake timers keep it inside each test.
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
});

describe('command table', () => {
  it('names only commands the back end has, and every one it has but the four it never sends', () => {
    const used = new Set([...mailCommands, ...telegramCommands, ...chatCommands].map((r) => r[0]));
    for (const [c] of directCommands) used.add(c);
    expect([...used].filter((c) => !golden.has(c))).toEqual([]);
    expect([...golden].filter((c) => !used.has(c)).sort()).toEqual(['ask', 'messages', 'rebuild_contacts', 'search']);
  });

  it('gives each client object its operations once', () => {
    for (const rows of [mailCommands, telegramCommands, chatCommands]) {
      const ops = rows.map((r) => r[1]);
      expect(new Set(ops).size).toBe(ops.length);
    }
    expect(mailCommands).toHaveLength(185);
    expect(telegramCommands).toHaveLength(88);
  });
});

describe('commands the back end does not have', () => {
  it('are asked once and then refused in its words; other failures are asked again', async () => {
    const asked: string[] = [];
    const call = remembersAbsence(async (c) => {
      asked.push(c);
      throw new Error(c === 'tasks' ? 'Command tasks not found' : 'нет связи с сервером');
    }, new Set());
    for (let round = 0; round < 2; round++) {
      await expect(call('tasks')).rejects.toThrow('Command tasks not found');
      await expect(call('drafts')).rejects.toThrow('нет связи с сервером');
    }
    expect(asked).toEqual(['tasks', 'drafts', 'drafts']);
  });
});

describe('operation arguments', () => {
  beforeEach(() => setScope(null));

  it('sends keys in table order, left-out values as null and the table defaults', async () => {
    const { calls, call } = recorder();
    await buildOperation(call, row(mailCommands, 'searchContacts'))('ив');
    await buildOperation(call, row(mailCommands, 'transcribe'))([1, 2]);
    await buildOperation(call, row(mailCommands, 'thread'))('demo', 's:смета');
    expect(calls.map((c) => [c.command, JSON.stringify(c.args)])).toEqual([
      ['search_contacts', '{"query":"ив","limit":8,"accounts":null,"only":false}'],
      ['transcribe', '{"samples":[1,2],"lang":"ru"}'],
      ['thread', '{"accountId":"demo","key":"s:смета","peek":null}'],
    ]);
  });

  it('fills `accounts` from the mailbox scope, null when the scope is empty', async () => {
    const { calls, call } = recorder();
    const proposals = buildOperation(call, row(mailCommands, 'proposals'));
    await proposals();
    setScope('a1');
    await proposals();
    expect(calls.map((c) => c.args.accounts)).toEqual([null, ['a1']]);
  });

  it('passes a whole record by its keys only', async () => {
    const { calls, call } = recorder();
    await buildOperation(call, row(mailCommands, 'saveTask'))({ id: 1, title: 'Смета', extra: 'нет', kind: 'todo' });
    expect(Object.keys(calls[0].args)).toEqual(['id', 'kind', 'title', 'due', 'who', 'remindAt', 'whoEmail', 'remindMe', 'remindThem', 'source', 'messageId', 'quote']);
    expect(calls[0].args.extra).toBeUndefined();
  });

  it('bumps the refresh counters once for a burst of changes', async () => {
    {
      const { call } = recorder();
      const before = get(refresh).data;
      const remove = buildOperation(call, row(mailCommands, 'removeAccount'));
      await Promise.all([remove('a'), remove('b'), remove('c')]);
      bumpRefresh();
      await vi.advanceTimersByTimeAsync(150);
      expect(get(refresh).data).toBe(before + 1);
    }
  });

  it('opens a meeting link through the handler, anything else through open_link', async () => {
    const { calls, call } = recorder();
    setMeetLinkHandler(async (url) => url.includes('take'));
    await openLinkWith(call, 'https://x.ru/meet/take_me-1');
    await openLinkWith(call, 'https://x.ru/meet/leave_me');
    await openLinkWith(call, 'https://x.ru/meet/short');
    setMeetLinkHandler(null);
    expect(calls.map((c) => c.args.url)).toEqual(['https://x.ru/meet/leave_me', 'https://x.ru/meet/short']);
  });
});

describe('mailbox scope', () => {
  beforeEach(() => setScope(null));
  it.each([
    { name: 'toggling the last missing mailbox means all again', start: ['a'], toggle: 'b', all: ['a', 'b'], want: null },
    { name: 'toggling in an empty scope removes it from all', start: [], toggle: 'a', all: ['a', 'b', 'c'], want: ['b', 'c'] },
    { name: 'toggling the only scoped mailbox means all', start: ['a'], toggle: 'a', all: ['a', 'b'], want: null },
  ])('$name', ({ start, toggle, all, want }) => {
    if (start.length) setScope(start[0]);
    toggleScope(toggle, all);
    expect(scopeList()).toEqual(want);
  });

  it('prunes mailboxes that no longer exist', () => {
    setScope('gone');
    pruneScope(['a']);
    expect(scopeList()).toBeNull();
  });
});

describe('web routing', () => {
  afterEach(() => setTransportEnv(null));
  it('keeps open_link in the page, refusing what the application would not open, and posts every other command', async () => {
    const fetched: string[] = [];
    setTransportEnv({
      fetch: async (url) => { fetched.push(String(url)); return new Response('1', { status: 200 }); },
      whenVisible: async () => {}, pause: async () => {}, signOut: () => {},
    });
    const opened: string[] = [];
    vi.stubGlobal('window', { open: (u: string) => { opened.push(u); return null; } });
    try {
      expect(await routeCommand('web', 'open_link', { url: 'https://example.ru' })).toBeNull();
      for (const url of ['javascript:alert(1)', 'data:text/html,<b>', 'file:///etc/passwd', 42]) {
        await expect(routeCommand('web', 'open_link', { url })).rejects.toThrow('такие ссылки не открываем');
      }
      expect(await routeCommand('web', 'accounts')).toBe(1);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(opened).toEqual(['https://example.ru']);
    expect(fetched).toEqual(['/api/cmd/accounts']);
  });
});

describe('operations the table cannot say alone', () => {
  it('splits the sender identity of a letter into mailbox and address', async () => {
    const { mailApi } = await import('../../client/commandClient');
    const calls: Args[] = [];
    const demo = await import('../../client/demo/mockMail');
    const spy = vi.spyOn(demo, 'mockMail').mockImplementation(async (_c, a) => { calls.push(a ?? {}); return null; });
    try {
      await mailApi.send('acc1|help@x.ru', { subject: 'Смета' });
      await mailApi.writer('r1', [1], 'reply', undefined, undefined, undefined, 'acc1|help@x.ru');
      await mailApi.saveDraft({ id: null, accountId: 'acc1|help@x.ru', mode: 'new' });
    } finally {
      spy.mockRestore();
    }
    expect(calls[0]).toEqual({ accountId: 'acc1', out: { subject: 'Смета', fromAddr: 'help@x.ru' } });
    expect(calls[1]).toMatchObject({ fromAccountId: 'acc1', instruction: '', hasSignature: false, replyTo: null, stance: null });
    expect(calls[2].accountId).toBe('acc1');
  });

  it('answers false from calendarRefresh instead of failing', async () => {
    const { mailApi } = await import('../../client/commandClient');
    const demo = await import('../../client/demo/mockMail');
    const spy = vi.spyOn(demo, 'mockMail').mockRejectedValue(new Error('нет сети'));
    try {
      expect(await mailApi.calendarRefresh()).toBe(false);
    } finally {
      spy.mockRestore();
    }
  });
});

import { detectMode, detectOs } from '../../client/mode';

describe('mode', () => {
  const bridge = { invoke: async () => null, listen: () => () => {}, convertFileSrc: (p: string) => p };
  it.each([
    [{ __VRK__: bridge, location: { hostname: 'localhost' } }, 'desktop'],
    [{ location: { hostname: 'localhost' } }, 'demo'],
    [{ location: { hostname: '127.0.0.1' } }, 'demo'],
    [{ location: { hostname: '[::1]' } }, 'demo'],
    [{ location: { hostname: 'mail.example.ru' } }, 'web'],
  ])('%j is %s', (win, want) => expect(detectMode(win)).toBe(want));
  it.each([['MacIntel', '', 'mac'], ['', 'Mozilla (iPhone)', 'mac'], ['Win32', '', 'win'], ['Linux x86_64', 'Windows', 'other']])(
    'platform %s, agent %s is %s', (p, ua, want) => expect(detectOs(p, ua)).toBe(want));
});
