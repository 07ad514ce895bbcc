// The page's one way to the back end: `callCommand` and the three client objects
// (`mailApi`, `tgApi`, `chatApi`) built from the command table. Operations whose
// arguments need more than "keys in order, defaults, scope" are adjusted here by name.
// The client never retries, shows or swallows an error (except `calendarRefresh`); a
// command the back end does not have is asked only once.

import { mode, shellBridge, type Mode } from './mode';
import { webFetch } from './web/transport';
import { isSafeOpenAddress } from './web/session';
import { chatCommands, mailCommands, telegramCommands, type CommandRow } from './commandTable';
import { withRefresh, withTaskRefresh, bumpRefresh } from './refresh';
import { scopeList } from './scope';
import { errorText } from './commandError';

export type Args = Record<string, unknown>;
export type Call = (command: string, args?: Args) => Promise<unknown>;
type Operation = (...values: any[]) => Promise<any>;

export function routeCommand(m: Mode, command: string, args: Args = {}): Promise<unknown> {
  if (m === 'desktop') {
    // The bridge rejects with the back end's text itself; views read `.message` in every mode.
    return shellBridge().invoke(command, args).catch((e: unknown) => {
      throw e instanceof Error ? e : new Error(typeof e === 'string' ? e : JSON.stringify(e));
    });
  }
  if (m === 'web') {
    if (command === 'open_link') {
      // A letter's link could carry script; the page refuses what the application would.
      if (!isSafeOpenAddress(args.url)) return Promise.reject(new Error('такие ссылки не открываем'));
      window.open(args.url, '_blank', 'noopener');
      return Promise.resolve(null);
    }
    return webFetch('cmd/' + command, args);
  }
  // Direct callers (updater, problem report) have no back end in the demo; the mail mock
  // answers what it knows and refuses the rest in Russian.
  return import('./demo/mockMail').then((d) => d.mockMail(command, args));
}

/** What the back end answers for a name it has no command for. */
export const notFoundText = (command: string) => 'Command ' + command + ' not found';

const absentCommands = new Set<string>();

/**
 * Remembers the commands the back end said it does not have and answers them from then on
 * without asking: a subsystem that is not built stays so for the page's life, and the views
 * that poll it (counts every 30 seconds, every list reload) need not ask again.
 */
export function remembersAbsence(call: Call, absent: Set<string> = absentCommands): Call {
  return (command, args = {}) => {
    if (absent.has(command)) return Promise.reject(new Error(notFoundText(command)));
    return call(command, args).catch((e: unknown) => {
      if (errorText(e) === notFoundText(command)) absent.add(command);
      throw e;
    });
  };
}
export const callCommand: Call = remembersAbsence((command, args = {}) => routeCommand(mode, command, args));

export const mailCall: Call =
  mode === 'demo' ? (c, a = {}) => import('./demo/mockMail').then((d) => d.mockMail(c, a)) : callCommand;
export const tgCall: Call =
  mode === 'demo' ? (c, a = {}) => import('./demo/mockTelegram').then((d) => d.mockTelegram(c, a)) : callCommand;
export const chatCall: Call =
  mode === 'demo' ? (c, a = {}) => import('./demo/mockChat').then((d) => d.mockChat(c, a)) : callCommand;

/** "account|shared@address" names a shared mailbox inside an account; a bare id the account itself. */
export function splitSender(sender: string): { accountId: string; fromAddr: string | null } {
  const bar = sender.indexOf('|');
  return bar < 0 ? { accountId: sender, fromAddr: null } : { accountId: sender.slice(0, bar), fromAddr: sender.slice(bar + 1) };
}

const mailboxPart = (v: unknown) => (typeof v === 'string' ? splitSender(v).accountId : v);
const emptyAsNull = (v: unknown) => (v === '' ? null : v);

/** Argument changes that the command table cannot say, by operation name. */
type Adjust = (args: Args) => void;
const senderAdjust: Adjust = (a) => {
  const { accountId, fromAddr } = splitSender(String(a.accountId ?? ''));
  a.accountId = accountId;
  a.out = { ...(a.out as object), fromAddr };
};
const mailAdjust: Record<string, Adjust> = {
  send: senderAdjust,
  scheduleSend: senderAdjust,
  writer: (a) => { a.fromAccountId = mailboxPart(a.fromAccountId); },
  saveDraft: (a) => { a.accountId = mailboxPart(a.accountId); },
  addSharedBox: (a) => { a.name = emptyAsNull(a.name); },
  bookConnect: (a) => { a.url = emptyAsNull(a.url); },
  caldavConnect: (a) => { a.url = emptyAsNull(a.url); },
  persons: (a) => { a.accounts = Array.isArray(a.accounts) ? a.accounts : scopeList(); },
  personsCount: (a) => { a.accounts = Array.isArray(a.accounts) && a.accounts.length ? a.accounts : null; },
};
const telegramAdjust: Record<string, Adjust> = {
  messages: (a) => {
    for (const k of ['before', 'topic', 'local', 'limit']) if (a[k] === 0 || a[k] === false) a[k] = null;
  },
};

export function buildOperation(call: Call, row: CommandRow, adjust?: Adjust): Operation {
  const [command, , keysText, flags = '', tableDefaults = {}] = row;
  const keys = keysText ? keysText.split(' ') : [];
  const scoped = flags.includes('s');
  const whole = flags.includes('w');
  const callerKeys = scoped ? keys.filter((k) => k !== 'accounts') : keys;
  const defaults: Args = tableDefaults;
  return (...values: unknown[]) => {
    const given: Args = whole
      ? ((values[0] ?? {}) as Args)
      : Object.fromEntries(callerKeys.map((k, i) => [k, values[i]]));
    const args: Args = {};
    for (const k of keys) {
      let v = scoped && k === 'accounts' ? scopeList() : given[k];
      if (v === undefined) v = k in defaults ? defaults[k] : null;
      args[k] = v;
    }
    adjust?.(args);
    const pending = call(command, args);
    if (flags.includes('t')) return withTaskRefresh(pending);
    if (flags.includes('r')) return withRefresh(pending);
    return pending;
  };
}

function buildClient(
  call: Call,
  rows: readonly CommandRow[],
  adjust: Record<string, Adjust> = {},
  skip: (op: string) => boolean = () => false,
): Record<string, Operation> {
  const client: Record<string, Operation> = {};
  for (const row of rows) {
    const op = row[1];
    if (!skip(op)) client[op] = buildOperation(call, row, adjust[op]);
  }
  return client;
}

type MeetLinkHandler = (url: string) => Promise<boolean>;
let meetLinkHandler: MeetLinkHandler | null = null;
export function setMeetLinkHandler(handler: MeetLinkHandler | null): void {
  meetLinkHandler = handler;
}
const meetingLink = /\/meet\/[A-Za-z0-9_-]{6,}/;

export async function openLinkWith(call: Call, url: string): Promise<unknown> {
  if (meetingLink.test(url) && meetLinkHandler && (await meetLinkHandler(url))) return null;
  return call('open_link', { url });
}

const mailOps = buildClient(mailCall, mailCommands, mailAdjust);
export const mailApi = {
  ...mailOps,
  openLink: (url: string) => openLinkWith(mailCall, url),
  /** The background calendar pull: true when something changed; never fails. */
  calendarRefresh: async (): Promise<boolean> => {
    try {
      const changed = (await mailCall('calendar_refresh', {})) === true;
      if (changed) bumpRefresh();
      return changed;
    } catch {
      return false;
    }
  },
} as Record<string, Operation> & { calendarRefresh: () => Promise<boolean> };

export const tgApi: Record<string, Operation> = buildClient(tgCall, telegramCommands, telegramAdjust);

const chatServiceOps: ReadonlySet<string> = new Set(
  chatCommands.filter((r) => r[0] === 'chat_service').map((r) => r[1]),
);
const chatService = (path: string, body: (...v: any[]) => Args) =>
  (accountId: string, ...rest: unknown[]) => chatCall('chat_service', { accountId, path, body: body(...rest) });
const scribe = (op: string, body: (...v: any[]) => Args) =>
  (accountId: string, ...rest: unknown[]) => chatCall('chat_scribe', { accountId, op, body: body(...rest) });

export const chatApi = {
  ...buildClient(chatCall, chatCommands, {}, (op) => op.startsWith('scribe.') || chatServiceOps.has(op) || op === 'setRights'),
  setRights: (accountId: string, roomId: string, rights: { inviteAdmins?: unknown; writeAdmins?: unknown }) =>
    chatCall('chat_set_rights', { accountId, roomId, ...rights }),
  scribe: {
    info: scribe('info', (room_id) => ({ room_id })),
    start: scribe('start', (room_id, call_id, title, started_at, agenda, claim) =>
      ({ room_id, call_id, title, started_at, agenda, claim: claim === true })),
    drafts: scribe('drafts', (call_id = '') => ({ call_id })),
    ack: scribe('ack', (ids) => ({ ids })),
  },
  callLive: chatService('call-live', (room_id) => ({ room_id })),
  meetingOnetime: chatService('meetings/onetime', (room_id, name = '') => ({ room_id, name })),
  meetingGuestLink: chatService('meetings/onetime', (room_id, fresh = false) => ({ room_id, multi: true, new: fresh })),
  presencePing: chatService('presence/ping', (active, off = false) => ({ active, off, every: 20 })),
  presence: chatService('presence', (emails) => ({ emails })),
  meetingByLink: chatService('meetings/by-link', (url, join = false) => ({ url, join })),
  meetingMeta: chatService('meetings/meta', (room_ids) => ({ room_ids })),
  cancelMeeting: chatService('meetings/cancel', (room_id) => ({ room_id })),
} as Record<string, any>;
