// The web version's requests: which are retried after a lost connection, what the page
// tells the user, and how a signed-out answer is noticed.

import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  isRetriedRead,
  openServerFile,
  setTransportEnv,
  webFetch,
  offlineReadText,
  interruptedChangeText,
} from '../../client/web/transport';

type Step = Response | Error;
function server(steps: Step[]) {
  const log = { fetches: [] as { url: string; method: string; headers: Record<string, string> }[], pauses: [] as number[], signedOut: 0, waitedVisible: 0 };
  setTransportEnv({
    fetch: async (url, init) => {
      log.fetches.push({ url: String(url), method: String(init?.method), headers: init?.headers as Record<string, string> });
      const step = steps.shift() ?? new Response('');
      if (step instanceof Error) throw step;
      return step;
    },
    whenVisible: async () => { log.waitedVisible++; },
    pause: async (ms) => { log.pauses.push(ms); },
    signOut: () => { log.signedOut++; },
  });
  return log;
}
const offline = () => new TypeError('Failed to fetch');

afterEach(() => {
  setTransportEnv(null);
  vi.unstubAllGlobals();
});

describe('web transport', () => {
  it('retries a read after network failures, waiting 400 ms and then 1.5 s', async () => {
    const log = server([offline(), offline(), new Response('[1]')]);
    expect(await webFetch('cmd/accounts', {})).toEqual([1]);
    expect(log.fetches).toHaveLength(3);
    expect(log.pauses).toEqual([400, 1500]);
    expect(log.waitedVisible).toBe(2);
    expect(log.fetches[0]).toMatchObject({ url: '/api/cmd/accounts', method: 'POST', headers: { 'content-type': 'application/json', 'x-vorna': '1' } });
  });

  it('gives up on a read after three attempts', async () => {
    const log = server([offline(), offline(), offline()]);
    await expect(webFetch('cmd/query_messages', {})).rejects.toThrow(offlineReadText);
    expect(log.fetches).toHaveLength(3);
  });

  it.each(['respond_event', 'chat_call_event', 'send_message', 'tg_reactions', 'some_future_command'])(
    'never repeats %s, which may have happened on the server',
    async (command) => {
      const log = server([offline(), new Response('null')]);
      await expect(webFetch('cmd/' + command, {})).rejects.toThrow(interruptedChangeText);
      expect(log.fetches).toHaveLength(1);
    },
  );

  it('signs the page out on a 401 to a command, not to the server endpoints', async () => {
    const log = server([new Response('{"error":"нужно войти"}', { status: 401 }), new Response('', { status: 401 })]);
    await expect(webFetch('cmd/accounts', {})).rejects.toThrow('нужно войти');
    await expect(webFetch('me')).rejects.toThrow('Сервер ответил 401');
    expect(log.signedOut).toBe(1);
    expect(log.fetches[1].method).toBe('GET');
  });

  it.each([
    { body: '', want: null },
    { body: 'готово', want: 'готово' },
    { body: '{"a":1}', want: { a: 1 } },
  ])('reads the answer $body', async ({ body, want }) => {
    server([new Response(body)]);
    expect(await webFetch('cmd/get_setting', {})).toEqual(want);
  });

  it('fails with the answer text of other errors', async () => {
    server([new Response('ящик не найден', { status: 404 })]);
    await expect(webFetch('cmd/accounts', {})).rejects.toThrow('ящик не найден');
  });

  it('counts reads by an explicit list', () => {
    expect(isRetriedRead('cmd/chat_unread')).toBe(true);
    expect(isRetriedRead('cmd/accept_proposal')).toBe(false);
    expect(isRetriedRead('logout')).toBe(false);
  });
});

import { pairingCode, isSafeOpenAddress } from '../../client/web/session';

describe('web version helpers', () => {
  it.each([['ab-cd 2345 xyz9', 'ABCD2345XY'], ['io10ol', 'L'], ['', '']])('pairing code %s', (typed, want) =>
    expect(pairingCode(typed)).toBe(want));
  it.each([['https://x.ru', true], ['mailto:a@b.ru', true], ['javascript:alert(1)', false], ['file:///etc/passwd', false], [42, false]])(
    'server may open %s: %s', (url, want) => expect(isSafeOpenAddress(url)).toBe(want));
});

import { startWebVersion, webSession } from '../../client/web/session';

describe('web version start-up', () => {
  it('takes the mailbox notice from the address, removes it there, and shows sign-in on a 401 to me without signing out', async () => {
    const log = server([new Response('', { status: 401 })]);
    const replaced: string[] = [];
    const outcome = await startWebVersion({ href: 'https://mail.example.ru/?connected=boss%40x.ru&tab=1#top', replace: (u) => replaced.push(u) });
    expect(outcome).toEqual({ screen: 'signin', notice: 'Сервер ответил 401' });
    expect(webSession.flash).toBe('Ящик boss@x.ru подключён — письма загружаются');
    expect(replaced).toEqual(['/?tab=1#top']);
    expect(log.signedOut).toBe(0);
  });

  it('signs in with an invitation token before asking who is signed in', async () => {
    const log = server([new Response(''), new Response('', { status: 401 })]);
    await startWebVersion({ href: 'https://mail.example.ru/?invite=t0k', replace: () => {} });
    expect(log.fetches.map((f) => [f.url, f.method])).toEqual([['/api/login/invite', 'POST'], ['/api/me', 'GET']]);
    expect(webSession.justSignedIn).toBe(true);
  });
});

describe('opening a file of the server', () => {
  /**
   * A browser whose window.open opens `tab` (null: it blocks new tabs) and, as browsers
   * do, answers null for a tab opened with "noopener".
   */
  function browser(tab: { opener: unknown; location: { href: string } } | null) {
    const opened: unknown[][] = [];
    const assigned: string[] = [];
    const open = (url?: string, target?: string, features?: string) => {
      opened.push([url, target, features]);
      return features?.includes('noopener') ? null : tab;
    };
    vi.stubGlobal('window', { open });
    vi.stubGlobal('location', { assign: (url: string) => assigned.push(url) });
    return { opened, assigned };
  }
  const fileUrl = '/api/file?path=' + encodeURIComponent('/вложения/отчёт.pdf');

  it('opens it once, in a new tab without an opener, and the page stays', () => {
    const tab = { opener: 'the page' as unknown, location: { href: '' } };
    const seen = browser(tab);
    openServerFile('/вложения/отчёт.pdf', false);
    expect(seen.opened).toHaveLength(1);
    expect(tab.opener).toBeNull();
    expect(tab.location.href).toBe(fileUrl);
    expect(seen.assigned).toEqual([]);
  });

  it('shows it in the page when the browser blocks the new tab', () => {
    const seen = browser(null);
    openServerFile('/вложения/отчёт.pdf', false);
    expect(seen.opened).toHaveLength(1);
    expect(seen.assigned).toEqual([fileUrl]);
  });
});
