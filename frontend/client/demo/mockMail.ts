// The demo's answers to the mail commands: the sample world in memory, changed by
// writes, with streaming and progress simulated by timers and, in Russian, a refusal
// for what only the application can do. Demo mode only; loaded on first use.

import { localBus } from './bus';
import { dossierCommands } from './demoDossier';
import { documentCommands } from './demoDocuments';
import { folderTitle } from '../folders';
import {
  buildEvents, buildLetters, buildProposals, day, demoDomain, ownerAddress, ownerName, supportAddress, threadKeyOf, tomorrowAt,
  type DemoLetter, type DemoProposal,
} from './mailWorld';

type Args = Record<string, any>;
interface Signature { id: number; name: string; html: string; text: string; isDefault: boolean }
interface TrashEntry { id: number; kind: string; title: string; detail: string; deletedAt: number; accountId: string }

const now = Math.floor(Date.now() / 1000);
const pause = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

const world = {
  demo: typeof location !== 'undefined' && new URLSearchParams(location.search).has('demo'),
  label: 'Демо-ящик',
  senderName: ownerName,
  letters: buildLetters(now),
  seen: new Set<number>([4, 5, 7, 8]),
  moved: new Map<number, string>(),
  purged: new Set<number>(),
  events: buildEvents(),
  inviteDeleted: false,
  inviteAnswer: null as string | null,
  proposals: buildProposals(),
  tasks: [] as Args[],
  drafts: [] as Args[],
  signatures: [] as Signature[],
  scheduled: [{
    id: 1, accountId: 'demo', subject: 'Итоги квартала', to: 'orlov@' + demoDomain,
    snippet: 'Дмитрий, высылаю итоги квартала.', sendAt: tomorrowAt(9), status: 'pending', error: null,
    out: outgoing({ to: 'orlov@' + demoDomain, subject: 'Итоги квартала', body: 'Дмитрий, высылаю итоги квартала.' }),
  }] as Args[],
  trash: [] as { entry: TrashEntry; restore: () => void }[],
  settings: new Map<string, unknown>(),
  summaries: new Map<string, { text: unknown; model: unknown; createdAt: number }>(),
  // The boxes' counts are counted from their letters (sharedBoxView). A folder of a known
  // role has no name of its own, as the application answers it.
  shared: [{
    accountId: 'demo', address: supportAddress, name: 'Поддержка', remote: '', icon: 'headset', color: 'teal', notify: false,
    folders: [{ kind: 'inbox', name: '' }, { kind: 'f:Счета', name: 'Счета' }, { kind: 'trash', name: '' }],
  }] as Args[],
  // Keys as the application shows them: masked, never in the clear.
  providers: {
    items: [
      { id: 'p1', name: 'Claude', config: { kind: 'anthropic', api_key: '••••a1b2', model: 'claude-sonnet', thinking: false } },
      { id: 'p2', name: 'GigaChat', config: { kind: 'giga_chat', auth_key: '••••c3d4', scope: 'GIGACHAT_API_PERS', model: 'GigaChat-Pro', root_ca_pem: '' } },
    ] as { id: string; name: string; config: Args }[],
    defaultId: 'p1' as string | null,
  },
  modelsLocal: false,
  personRules: new Map<string, unknown>(),
  eventFiles: new Map<string, Args[]>(),
  riskPoints: 0,
  risks: new Map<string, { status: string; firstSeen: number; until: number | null; how: string; at: number }>(),
  busyDetail: 'titles',
  notifyLinked: false,
  // The simulated search-by-meaning index: the model counts as downloaded once enabled and
  // as ready when its "ready" progress has gone out.
  meaning: { downloaded: false, ready: false },
};

let nextId = 100;
const newId = () => ++nextId;

function fail(text: string): never {
  throw new Error(text);
}

function openAlert(l: DemoLetter): boolean {
  return l.alerts.some((a) => a.status === 'open');
}

function summary(l: DemoLetter) {
  return {
    id: l.id, accountId: l.accountId, fromName: l.fromName, fromAddr: l.fromAddr, subject: l.subject,
    snippet: l.body.slice(0, 140), date: l.date, seen: world.seen.has(l.id), hasAttachments: l.attachments.length > 0,
    tags: [
      ...(openAlert(l) ? [{ label: 'Реквизиты изменились', tone: 'warn' }] : []),
      ...(l.attachments.length ? [{ label: 'Вложение', tone: 'neutral' }] : []),
    ],
    threadCount: 1, threadUnread: world.seen.has(l.id) ? 0 : 1, threadKey: threadKeyOf(l.subject),
  };
}

function detail(l: DemoLetter) {
  return {
    // The addresses as the letter's headers have them: one text each.
    ...summary(l), messageId: '<demo-' + l.id + '@' + demoDomain + '>', references: [], to: l.to.join(', '), cc: l.cc.join(', '),
    bodyText: l.body, bodyHtml: null, fullLoaded: true, attachments: l.attachments, alerts: l.alerts,
  };
}

const liveLetters = () => (world.demo ? world.letters.filter((l) => !world.purged.has(l.id)) : []);
/** The owner's own letters: shared mailboxes stay out of contacts and threads, as in the application. */
const ownLetters = () => liveLetters().filter((l) => !l.box);
const russian = new Intl.Collator('ru');

/**
 * The role of the folder a letter lies in now, named as a letter query names it: "inbox", "sent",
 * "junk"…, or for a shared mailbox "shared:" + address, followed by ":" + kind outside its inbox.
 */
function folderOf(l: DemoLetter): string {
  const moved = world.moved.get(l.id);
  if (!l.box) return moved ?? (l.own ? 'sent' : 'inbox');
  if (!moved) return l.box;
  const boxInbox = l.box.split(':').slice(0, 2).join(':');
  return moved === 'inbox' ? boxInbox : boxInbox + ':' + moved;
}

/**
 * The simulated search by meaning: a letter scores the share of the query's words of three or
 * more letters whose first five letters occur in its subject or body; the best first.
 */
function meaningSearch(query: string, accountId: string | null, folder: string, limit: number) {
  const words = query.toLowerCase().split(/\s+/).filter((w) => [...w].length >= 3);
  if (!words.length) return [];
  return liveLetters()
    .filter((l) => folderOf(l) === folder && (accountId == null || l.accountId === accountId))
    .map((l) => {
      const text = (l.subject + ' ' + l.body).toLowerCase();
      return { ...summary(l), score: words.filter((w) => text.includes([...w].slice(0, 5).join(''))).length / words.length };
    })
    .filter((x) => x.score > 0)
    .sort((x, y) => y.score - x.score || y.date - x.date)
    .slice(0, limit);
}

/**
 * A shared mailbox with the counts of its folders' letters. The box's unread count is that of
 * its inbox, archive and own folders, its stored count that of all its folders.
 */
function sharedBoxView(box: Args) {
  const role = (kind: string) => 'shared:' + box.address + (kind === 'inbox' ? '' : ':' + kind);
  const lettersIn = (kind: string) => liveLetters().filter((l) => folderOf(l) === role(kind));
  const folders = (box.folders as Args[]).map((f) => ({
    kind: f.kind, name: f.name, unread: lettersIn(f.kind).filter((l) => !world.seen.has(l.id)).length, stored: lettersIn(f.kind).length,
  }));
  const counted = folders.filter((f) => f.kind === 'inbox' || f.kind === 'archive' || f.kind.startsWith('f:'));
  return {
    accountId: box.accountId, address: box.address, name: box.name, remote: box.remote, icon: box.icon, color: box.color, notify: box.notify,
    unread: counted.reduce((n, f) => n + f.unread, 0), stored: folders.reduce((n, f) => n + f.stored, 0), folders,
  };
}

/** A stored event the way the store answers it: the event, whose mailbox, the user's answer. */
function eventRow(e: ReturnType<typeof buildEvents>[number]) {
  const { accountId, messageId, ...fields } = e;
  const invite = e.uid === 'demo-invite';
  return {
    accountId, messageId, response: invite ? world.inviteAnswer ?? '' : 'accepted', also: [], orphan: false,
    event: {
      uid: fields.uid, summary: fields.summary, start: fields.start, end: fields.end, allDay: false, location: fields.location,
      description: '', url: '', organizer: fields.organizer, organizerName: 'Дмитрий Орлов', attendees: fields.attendees,
      replies: [], sequence: 0, status: 'confirmed', method: invite ? 'REQUEST' : 'PUBLISH', rawStart: '', rawEnd: '', rrule: '',
      exdates: [], recurrenceId: 0, conference: '', private: false,
    },
  };
}

export function queryMessages(q: Args = {}) {
  const folder = q.folder ?? 'inbox';
  let list = liveLetters().filter((l) => folderOf(l) === folder);
  if (q.sender) list = list.filter((l) => l.fromAddr === q.sender);
  if (q.recipient) {
    const r = String(q.recipient).replace(/\s/g, '');
    list = list.filter((l) => [...l.to, ...l.cc].some((a) => a.replace(/\s/g, '') === r));
  }
  if (q.text) {
    const t = String(q.text).toLowerCase();
    list = list.filter((l) =>
      [l.fromName, l.fromAddr, l.subject, l.body, ...l.attachments.map((a) => a.name)].some((s) => s.toLowerCase().includes(t)));
  }
  if (q.dateFrom != null) list = list.filter((l) => l.date >= q.dateFrom);
  if (q.dateTo != null) list = list.filter((l) => l.date < q.dateTo);
  if (Array.isArray(q.ids)) list = list.filter((l) => q.ids.includes(l.id));
  if (q.threadKey) list = list.filter((l) => threadKeyOf(l.subject) === q.threadKey);
  if (q.filter === 'unread') list = list.filter((l) => !world.seen.has(l.id));
  if (q.filter === 'attachments') list = list.filter((l) => l.attachments.length > 0);
  if (q.filter === 'alerts') list = list.filter(openAlert);
  const newestFirst = (a: DemoLetter, b: DemoLetter) => b.date - a.date;
  let items = list.map((l) => ({ letter: l, row: summary(l) }));
  if (q.threads) {
    const groups = new Map<string, DemoLetter[]>();
    for (const l of [...list].sort(newestFirst)) {
      const k = threadKeyOf(l.subject);
      groups.set(k, [...(groups.get(k) ?? []), l]);
    }
    items = [...groups.values()].map((g) => ({
      letter: g[0],
      row: { ...summary(g[0]), threadCount: g.length, threadUnread: g.filter((l) => !world.seen.has(l.id)).length },
    }));
  }
  if (q.sort === 'date_asc') items.sort((a, b) => a.letter.date - b.letter.date);
  else if (q.sort === 'sender') items.sort((a, b) => russian.compare(a.letter.fromName, b.letter.fromName) || b.letter.date - a.letter.date);
  else items.sort((a, b) => b.letter.date - a.letter.date);
  const offset = Number(q.offset) || 0;
  // A negative limit is no limit, as in the store.
  const limit = q.limit == null ? 200 : Number(q.limit);
  return { items: items.slice(offset, limit < 0 ? undefined : offset + limit).map((i) => i.row), total: items.length };
}

function letterById(id: unknown): DemoLetter {
  return liveLetters().find((l) => l.id === Number(id)) ?? fail('Письмо не найдено');
}

/** What the demo "sent" to the model: one user turn, as the application lists the messages of a request. */
const sentTurn = (content: string) => [{ role: 'user', content }];

async function simulateStream(requestId: string, answer: string, asked: string) {
  const started = Date.now();
  await pause(900);
  localBus.emit('ask-event', { requestId, kind: 'thinking', text: 'Смотрю, что изменилось в реквизитах и тексте письма… ' });
  await pause(700);
  for (const word of answer.split(/(?<= )/)) {
    localBus.emit('ask-event', { requestId, kind: 'text', text: word });
    await pause(35);
  }
  return { text: answer, model: 'mock', latencyMs: Date.now() - started, sent: sentTurn(asked), masked: false };
}

const writerTexts: Record<string, string> = {
  signature: 'С уважением,\nАнна Соколова\nруководитель проектов',
  summary: '**Сводка (мок)**\n**Просят от вас:**\n- подтвердить смету: 1 240 000 ₽ вместо 1 180 000 ₽ [3]\n'
    + '**Сроки:**\n- ответить до пятницы [1]\n**Реквизиты:**\n- для аванса сменились, новые — во вложении [1]',
  rewrite: '(мок) Игорь, спасибо за смету. Прежде чем подтвердить, уточню у дизайнера объём плитки и вернусь с ответом.',
};
const replyText = '(мок) Игорь, добрый день! Смету получила. Подтвержу после разговора с дизайнером, а реквизиты сверю по телефону.';

function contactKind(addr: string): string {
  if (/no-reply|noreply|news/.test(addr)) return 'service';
  return addr.endsWith('@' + demoDomain) ? 'org' : 'external';
}

function searchContacts(a: Args) {
  const counts = new Map<string, { email: string; name: string; sent: number; received: number; lastAt: number }>();
  for (const l of ownLetters()) {
    const seen = (email: string, name: string, sent: boolean) => {
      if (email === ownerAddress) return;
      const c = counts.get(email) ?? { email, name, sent: 0, received: 0, lastAt: 0 };
      if (sent) c.sent++; else c.received++;
      c.lastAt = Math.max(c.lastAt, l.date);
      counts.set(email, c);
    };
    if (l.own) l.to.forEach((t) => seen(t, '', true));
    else seen(l.fromAddr, l.fromName, false);
  }
  for (const [email, name] of [['sergey.petrov@' + demoDomain, 'Сергей Петров'], ['irina.volkova@' + demoDomain, 'Ирина Волкова']]) {
    if (!counts.has(email)) counts.set(email, { email, name, sent: 0, received: 0, lastAt: 0 });
  }
  const q = String(a.query ?? '').toLowerCase();
  return [...counts.values()]
    .filter((c) => !q || c.email.toLowerCase().includes(q) || c.name.toLowerCase().includes(q))
    .sort((x, y) => y.sent - x.sent || y.received - x.received)
    .slice(0, Number(a.limit) || 8)
    .map((c) => ({ email: c.email, name: c.name, received: c.received, sent: c.sent, copied: 0, lastAt: c.lastAt, title: '', phone: '', org: '', kind: contactKind(c.email) }));
}

/** A letter to send as the application keeps it: addresses as one text each, every field present. */
function outgoing(out: Args) {
  const text = (v: unknown) => (Array.isArray(v) ? v.join(', ') : String(v ?? ''));
  return {
    to: text(out.to), cc: text(out.cc), subject: String(out.subject ?? ''), body: String(out.body ?? ''), html: out.html ?? null,
    inReplyTo: out.inReplyTo ?? null, references: out.references ?? [], attachments: out.attachments ?? [], forwardOf: out.forwardOf ?? null,
    calendar: out.calendar ?? null, fromAddr: out.fromAddr ?? null,
  };
}

function putInTrash(kind: string, title: string, accountId: string | null | undefined, restore: () => void) {
  const entry = { id: newId(), kind, title, detail: '', deletedAt: Math.floor(Date.now() / 1000), accountId: accountId ?? '' };
  world.trash.unshift({ entry, restore });
}

/** A task with every field the application's task list has. */
function taskRecord(fields: Args): Args {
  return {
    id: fields.id, accountId: fields.accountId ?? null, kind: fields.kind ?? 'todo', title: String(fields.title ?? ''),
    due: fields.due ?? null, who: String(fields.who ?? ''), messageId: fields.messageId ?? null, quote: String(fields.quote ?? ''),
    status: 'open', doneAt: null, remindAt: fields.remindAt ?? null, position: fields.position ?? 0, whoEmail: String(fields.whoEmail ?? ''),
    notifiedAt: null, remindMe: fields.remindMe ?? true, remindThem: fields.remindThem ?? false, source: fields.source ?? 'manual',
    sourceRef: '', sourceTitle: '', sourceMsg: '', originBox: '',
  };
}

function markDone(t: Args, done: boolean) {
  t.status = done ? 'done' : 'open';
  t.doneAt = done ? Math.floor(Date.now() / 1000) : null;
}

/**
 * The day briefing of the sample world in the application's shape: days at UTC+3, the
 * important letters the unread ones of three days, the deadlines the open tasks of the week.
 */
function demoBrief() {
  const day = 86_400;
  const at = Math.floor(Date.now() / 1000);
  const today = Math.floor((at + 10_800) / day);
  const start = today * day - 10_800;
  const weekEnd = start + 7 * day;
  const dayOf = (t: number) => Math.floor((t + 10_800) / day) - today;
  const clock = (t: number) => new Date((t + 10_800) * 1000).toISOString().slice(11, 16);
  const inbox = liveLetters().filter((l) => folderOf(l) === 'inbox');
  const events = world.demo ? world.events.filter((e) => !(e.uid === 'demo-invite' && world.inviteDeleted) && e.end > start && e.start < weekEnd) : [];
  const open = world.tasks.filter((t) => t.status !== 'done');
  const deadlines = open.filter((t) => typeof t.due === 'number' && t.due < weekEnd).sort((x, y) => x.due - y.due).map((t): Args => ({ ...t, group: [t.id] }));
  const fresh = world.demo ? world.proposals.filter((p) => p.status === 'new') : [];
  const perDay = Array.from({ length: 14 }, (_, i) => {
    const d = today - 13 + i;
    const on = (l: DemoLetter) => Math.floor((l.date + 10_800) / day) === d;
    return [d, inbox.filter(on).length, liveLetters().filter((l) => folderOf(l) === 'sent' && on(l)).length];
  });
  const senders = new Map<string, [string, string, number]>();
  for (const l of inbox.filter((x) => x.date >= start - 13 * day)) {
    const key = l.fromAddr.toLowerCase();
    const held = senders.get(key) ?? [l.fromName || key, key, 0];
    senders.set(key, [held[0], held[1], held[2] + 1]);
  }
  return {
    important: inbox.filter((l) => !world.seen.has(l.id) && at - l.date < 3 * day).slice(0, 8)
      .map((l) => ({ ...summary(l), score: 5, reasons: openAlert(l) ? ['реквизиты изменились'] : ['лично вам'] })),
    events: events.filter((e) => e.start < start + day).map(eventRow),
    deadlines,
    proposals: fresh.length,
    unread: inbox.filter((l) => !world.seen.has(l.id)).length,
    perDay,
    topSenders: [...senders.values()].sort((x, y) => y[2] - x[2]).slice(0, 15),
    tasksTodo: open.filter((t) => t.kind === 'todo').length,
    tasksWaiting: open.filter((t) => t.kind === 'waiting').length,
    tasksDoneWeek: world.tasks.filter((t) => t.status === 'done' && (t.doneAt ?? 0) > start - 7 * day).length,
    eventsWeek: events.length,
    proposalsWeek: fresh.filter((p) => p.start !== null && p.kind !== 'meeting' && p.start < weekEnd).map(proposalRecord),
    weekAhead: Array.from({ length: 7 }, (_, i) => ({
      day: today + i,
      events: events.filter((e) => Math.max(0, dayOf(e.start)) === i).map((e) => clock(e.start) + ' ' + e.summary),
      deadlines: deadlines.filter((t) => dayOf(t.due) === i).map((t) => String(t.title)),
    })),
    telegram: [],
  };
}

const proposalKinds = ['request', 'promise_mine', 'promise_theirs', 'deadline', 'meeting'];

/** A proposal with the fields the application adds to the stored one: the letter's date and where it came from. */
function proposalRecord(p: DemoProposal): Args {
  const letter = world.letters.find((l) => l.id === p.messageId);
  return {
    ...p, start: p.start ?? 0, dated: p.start !== null, createdAt: now, letterDate: letter?.date ?? now,
    originRef: '', originTitle: '', originMsg: '', originBox: '',
  };
}

/** Where the demo's models come from: its own providers only, no organisation. */
function modelsStatus() {
  return { org: null, orgs: [], local: world.modelsLocal, checks: [], boxes: [], needsOwn: false };
}

/** The provider list as the application answers it after every change. */
const providerList = () => structuredClone(world.providers);

// The demo pays fixed points per action (the application weighs them by the risk's level);
// each action leaves the status and hold the application's register gives it.
const riskActions: Record<string, { points: number; status: string; hold?: number; how: string }> = {
  done: { points: 20, status: 'resolved', how: 'done' }, resolve: { points: 20, status: 'resolved', how: 'manual' },
  accept: { points: 7, status: 'accepted', how: 'accepted' }, reopen: { points: 0, status: 'open', how: '' },
  snooze: { points: 0, status: 'snoozed', hold: 7 * day, how: '' }, remind: { points: 5, status: 'working', hold: 3 * day, how: 'remind' },
  reply: { points: 5, status: 'working', hold: 2 * day, how: 'reply' }, work: { points: 2, status: 'working', hold: 3 * day, how: '' },
};

// The demo's letters running late — the colleague's request left unanswered and a client's
// complaint in the support box — in the shape of the application's risk map, with what the
// demo's register remembers of each.
function riskMap() {
  const at = Math.floor(Date.now() / 1000);
  const item = (id: number, key: string, kind: string, level: number, title: (l: DemoLetter) => string, quote: (l: DemoLetter) => string) => {
    const l = world.letters.find((x) => x.id === id)!;
    const held = world.risks.get(key);
    return {
      key, kind, level, who: l.fromName, email: l.fromAddr.toLowerCase(), title: title(l), quote: quote(l), at: l.date,
      source: 'mail', sourceTitle: '', messageId: id, taskId: null, proposalId: null, chatId: null,
      status: held?.status ?? 'open', firstSeen: held?.firstSeen ?? at, until: held?.until ?? null, how: held?.how ?? '',
    };
  };
  const items = [
    item(6, 'reply:6', 'owe_reply', 2, (l) => l.subject, (l) => l.body.slice(0, 140)),
    item(9, 'angry:9', 'discontent', 3, (l) => l.body.slice(0, 140), (l) => l.subject),
  ].filter((r) => !world.purged.has(r.messageId));
  const closed = items.filter((r) => r.status === 'resolved' || r.status === 'accepted');
  const periods = ([['month', 30 * day, 30], ['quarter', 91 * day, 13], ['year', 365 * day, 12]] as const).map(([name, span, bins]) => ({
    name, appeared: items.length, mitigated: closed.length, byMe: closed.length, points: world.riskPoints,
    series: Array.from({ length: bins }, (_, i) => ({
      from: at - span + Math.floor((i * span) / bins), new: i === bins - 1 ? items.length : 0, done: i === bins - 1 ? closed.length : 0,
    })),
  }));
  const recent = closed.map((r) => ({ key: r.key, kind: r.kind, level: r.level, who: r.who, title: r.title, at: world.risks.get(r.key)!.at, how: r.how, status: r.status }));
  return { items, stats: { points: world.riskPoints, streak: 0, periods, recent, since: at - 365 * day }, partial: false };
}

type Answer = (a: Args) => unknown;
const fixed = (v: unknown): Answer => () => (typeof v === 'function' ? (v as () => unknown)() : v);

const commands: Record<string, Answer> = {
  ...dossierCommands(() => searchContacts({ limit: 10_000 }), ownLetters),
  ...documentCommands(letterById, (a) => commands.propose_from_message(a)),
  accounts: () => {
    if (!world.demo) return [];
    // Counted as the application counts: the letters the inbox lists.
    const inbox = queryMessages({ folder: 'inbox', limit: -1 });
    return [{
      id: 'demo', provider: 'demo', email: ownerAddress, label: world.label,
      unread: inbox.items.filter((m) => !m.seen).length, stored: inbox.total, remoteTotal: inbox.total,
      lastSyncAt: now, lastError: null, senderName: world.senderName,
    }];
  },
  seed_demo: () => { world.demo = true; return { fetched: world.letters.length, stored: world.letters.length, alerts: 1 }; },
  query_messages: (a) => queryMessages(a.query ?? {}),
  message: (a) => { const l = letterById(a.id); if (!a.peek) world.seen.add(l.id); return detail(l); },
  load_full: (a) => { const l = letterById(a.id); world.seen.add(l.id); return detail(l); },
  thread: (a) => ownLetters().filter((l) => threadKeyOf(l.subject) === a.key).sort((x, y) => x.date - y.date)
    .map((l) => { if (!a.peek) world.seen.add(l.id); return detail(l); }),
  set_seen: (a) => { if (a.seen) world.seen.add(Number(a.id)); else world.seen.delete(Number(a.id)); return null; },
  resolve_alert: (a) => {
    for (const l of world.letters) for (const al of l.alerts) if (al.id === Number(a.alertId)) al.status = String(a.status);
    return null;
  },
  rename_account: (a) => { world.label = String(a.label ?? world.label); return null; },
  set_sender_name: (a) => { world.senderName = String(a.name ?? ''); return null; },
  remove_account: () => { world.demo = false; return null; },
  move_messages: (a) => {
    for (const id of (a.ids ?? []) as number[]) {
      const shared = world.letters.some((l) => l.id === id && l.box);
      if (a.action === 'purge') world.purged.add(id);
      // The owner's letters go back where they came from; a shared box's to its inbox, wherever they came from.
      else if (a.action === 'inbox' && !shared) world.moved.delete(id);
      else world.moved.set(id, String(a.action));
    }
    return null;
  },
  undo_move: (a) => { for (const id of (a.ids ?? []) as number[]) { world.moved.delete(id); world.purged.delete(id); } return null; },
  empty_trash: () => {
    const trash = liveLetters().filter((l) => folderOf(l) === 'trash');
    for (const l of trash) { world.purged.add(l.id); world.moved.delete(l.id); }
    return trash.length;
  },
  // The owner's folders in the back end's shape: the role, its name and the letters kept here.
  folder_stats: () => (['inbox', 'sent', 'archive', 'trash', 'junk'] as const).map((role) => {
    const stored = liveLetters().filter((l) => folderOf(l) === role).length;
    return { role, name: folderTitle(role), stored, remote: stored };
  }),
  folders: fixed([]),
  history_all_get: fixed(false),
  history_all_set: fixed(null),
  sync_account: fixed(null),
  update_password: fixed(null),
  discover_shared_boxes: fixed([]),
  shared_boxes: (a) => (world.demo ? world.shared.filter((b) => a.accountId == null || b.accountId === a.accountId).map(sharedBoxView) : []),
  add_shared_box: (a) => {
    const given = String(a.address ?? '').trim().toLowerCase();
    const address = given.includes('@') ? given : given + '@' + demoDomain;
    world.shared.push({ accountId: 'demo', address, name: String(a.name ?? ''), remote: '', icon: 'users', color: 'accent', notify: false,
      folders: [{ kind: 'inbox', name: '' }] });
    return null;
  },
  rename_shared_box: (a) => { const b = world.shared.find((s) => s.address === a.address); if (b) b.name = a.name; return null; },
  set_shared_style: (a) => { const b = world.shared.find((s) => s.address === a.address); if (b) Object.assign(b, { icon: a.icon, color: a.color }); return null; },
  create_shared_folder: (a) => { world.shared.find((s) => s.address === a.address)?.folders.push({ kind: 'f:' + a.name, name: a.name }); return null; },
  delete_shared_folder: (a) => { const b = world.shared.find((s) => s.address === a.address); if (b) b.folders = b.folders.filter((f: Args) => f.kind !== a.kind); return null; },
  remove_shared_box: (a) => { world.shared = world.shared.filter((s) => s.address !== a.address); return null; },
  send_message: () => fail('Из демо-ящика письма не отправляются — подключите настоящий ящик'),
  open_attachment: () => fail('В демо-ящике вложения вымышленные — открыть файл нельзя'),
  open_link: (a) => { if (typeof a.url === 'string') window.open(a.url, '_blank', 'noopener'); return null; },
  ask_stream: (a) => {
    const l = world.letters.find((x) => x.id === Number(a.messageId));
    return simulateStream(String(a.requestId), '(мок) В приложении здесь будет потоковый ответ выбранной модели. Письмо от ' +
      (l?.fromName ?? 'отправителя') + ', вопрос: «' + String(a.question ?? '') + '».', String(a.question ?? ''));
  },
  ask: (a) => {
    const l = world.letters.find((x) => x.id === Number(a.messageId));
    return { text: '(мок) Здесь будет ответ выбранной модели. Письмо от ' + (l?.fromName ?? 'отправителя') + ', вопрос: «'
      + String(a.question ?? '') + '».', model: 'mock', latencyMs: 0, sent: sentTurn(String(a.question ?? '')), masked: false };
  },
  writer_stream: (a) => simulateStream(String(a.requestId), writerTexts[String(a.task)] ?? replyText, String(a.instruction || a.task || '')),
  search_contacts: searchContacts,
  owner_info: () => ({
    names: world.senderName ? [world.senderName] : [], addrs: [ownerAddress], manualNames: '', about: '',
    signature: String(world.signatures.find((s) => s.isDefault)?.text ?? ''), accountAddrs: [ownerAddress], extraAddrs: [], primary: ownerAddress,
  }),
  // Every change answers the whole list, as the application does.
  signatures: () => world.signatures,
  save_signature: (a) => {
    const given = (a.signature ?? {}) as Args;
    const id = Number(given.id) || newId();
    const s: Signature = { id, name: String(given.name ?? '').trim(), html: String(given.html ?? ''), text: String(given.text ?? ''), isDefault: false };
    const i = world.signatures.findIndex((x) => x.id === id);
    if (i >= 0) world.signatures[i] = { ...s, isDefault: world.signatures[i].isDefault };
    else world.signatures.push({ ...s, isDefault: world.signatures.length === 0 });
    if (given.isDefault) for (const x of world.signatures) x.isDefault = x.id === id;
    return world.signatures;
  },
  // A deleted signature waits in the application trash like the other deleted things.
  delete_signature: (a) => {
    const gone = world.signatures.find((s) => s.id === Number(a.id));
    if (!gone) return world.signatures;
    world.signatures = world.signatures.filter((s) => s !== gone);
    if (gone.isDefault && world.signatures[0]) world.signatures[0].isDefault = true;
    putInTrash('signature', gone.name, null, () => { world.signatures.push({ ...gone, isDefault: world.signatures.length === 0 }); });
    return world.signatures;
  },
  set_default_signature: (a) => { for (const s of world.signatures) s.isDefault = a.id != null && s.id === Number(a.id); return world.signatures; },
  save_draft: (a) => {
    const id = a.id ?? newId();
    const draft = {
      id, accountId: a.accountId ?? null, mode: a.mode || 'new', sourceId: a.sourceId ?? null, payload: String(a.payload ?? ''),
      subject: String(a.subject ?? ''), recipients: String(a.recipients ?? ''), updatedAt: Math.floor(Date.now() / 1000),
    };
    world.drafts = [draft, ...world.drafts.filter((d) => d.id !== id)];
    return id;
  },
  drafts: () => world.drafts,
  delete_draft: (a) => { world.drafts = world.drafts.filter((d) => d.id !== a.id); return null; },
  trash_draft: (a) => {
    const draft = world.drafts.find((d) => d.id === a.id);
    if (!draft) return null;
    world.drafts = world.drafts.filter((d) => d !== draft);
    putInTrash('draft', draft.subject || 'Черновик без темы', draft.accountId, () => { world.drafts.unshift(draft); });
    return null;
  },
  schedule_send: (a) => {
    const id = newId();
    const out = outgoing(a.out ?? {});
    world.scheduled.push({
      id, accountId: a.accountId, subject: out.subject, to: out.to, snippet: [...out.body].slice(0, 140).join(''), sendAt: a.sendAt,
      status: 'pending', error: null, out,
    });
    return id;
  },
  list_scheduled: () => world.scheduled.map(({ out: _out, ...s }) => s),
  cancel_scheduled: (a) => {
    const s = world.scheduled.find((x) => x.id === a.id) ?? fail('Письмо не найдено');
    world.scheduled = world.scheduled.filter((x) => x !== s);
    return s.out;
  },
  reschedule: (a) => { const s = world.scheduled.find((x) => x.id === a.id); if (s) s.sendAt = a.sendAt; return null; },
  send_scheduled_now: (a) => { const s = world.scheduled.find((x) => x.id === a.id); if (s) s.status = 'sent'; return null; },
  events_between: (a) => world.demo
    ? world.events.filter((e) => !(e.uid === 'demo-invite' && world.inviteDeleted) && e.end > Number(a.from) && e.start < Number(a.to)).map(eventRow)
    : [],
  events_for_message: (a) => (world.demo
    ? world.events.filter((e) => e.messageId === Number(a.messageId) && !world.inviteDeleted).map(eventRow)
    : []),
  respond_event: (a) => {
    world.inviteAnswer = String(a.response);
    setTimeout(() => localBus.emit('rsvp-sent', { uid: a.uid, ok: true, demo: true }), 600);
    return null;
  },
  delete_event: () => { world.inviteDeleted = true; return null; },
  cancel_event: () => { world.inviteDeleted = true; return null; },
  event_files: (a) => world.eventFiles.get(a.accountId + ':' + a.uid) ?? [],
  event_file_read: (a) =>
    (world.eventFiles.get(a.accountId + ':' + a.uid) ?? []).find((f) => f.id === a.fileId) ?? fail('вложение встречи не найдено'),
  create_invite: (a) => storeInviteFiles(a, 'local-' + newId()),
  update_invite: (a) => storeInviteFiles(a, String(a.uid)),
  proposals: () => (world.demo ? world.proposals.filter((p) => p.status === 'new').map(proposalRecord) : []),
  // Answers as the application does: "added", or "duplicate" for a proposal the letter already has.
  propose_from_message: (a) => {
    const title = String(a.title ?? '').trim();
    if (!proposalKinds.includes(String(a.kind)) || !title) fail('Неверное предложение');
    const messageId = Number(a.messageId);
    if (world.proposals.some((p) => p.messageId === messageId && p.title.toLowerCase() === title.toLowerCase())) return 'duplicate';
    const letter = letterById(messageId);
    world.proposals.push({
      id: newId(), kind: String(a.kind), title, quote: String(a.quote ?? ''), start: a.start ?? null, hasTime: !!a.hasTime,
      who: String(a.who ?? '') || letter.fromName, source: 'mail', messageId, status: 'new', accountId: letter.accountId,
    });
    return 'added';
  },
  accept_proposal: (a) => {
    const p = world.proposals.find((x) => x.id === a.id) ?? fail('Предложение не найдено');
    p.status = 'accepted';
    // As in the application, everything but a meeting becomes a task, a deadline too.
    if (p.kind !== 'meeting') {
      const kind = a.response === 'todo' || a.response === 'waiting' ? a.response : p.kind === 'promise_theirs' ? 'waiting' : 'todo';
      world.tasks.unshift(taskRecord({
        id: newId(), accountId: p.accountId, kind, title: a.title ?? p.title, due: (a.start ?? p.start) || null, who: p.who, source: p.source,
        messageId: p.messageId, quote: p.quote,
      }));
    }
    return null;
  },
  decline_proposal: (a) => { const p = world.proposals.find((x) => x.id === a.id); if (p) p.status = 'declined'; return null; },
  tasks: () => [...world.tasks].sort((x, y) => (x.position ?? 0) - (y.position ?? 0)),
  // A task made by hand or by the assistant; only a new one is tied to its letter. An edit
  // keeps where the task came from, and a new reminder time may fire again.
  save_task: (a) => {
    const i = world.tasks.findIndex((t) => t.id === a.id);
    if (i >= 0) {
      const t = world.tasks[i];
      const fields = { kind: a.kind, title: String(a.title ?? ''), due: a.due ?? null, who: String(a.who ?? ''), remindAt: a.remindAt ?? null,
        whoEmail: String(a.whoEmail ?? ''), remindMe: a.remindMe ?? true, remindThem: a.remindThem ?? false };
      world.tasks[i] = { ...t, ...fields, notifiedAt: t.remindAt === fields.remindAt ? t.notifiedAt : null };
      return t.id;
    }
    const id = newId();
    const letter = typeof a.messageId === 'number' ? world.letters.find((l) => l.id === a.messageId) : undefined;
    const position = Math.min(0, ...world.tasks.map((x) => Number(x.position) || 0)) - 1;
    world.tasks.unshift(taskRecord({
      ...a, id, position, source: a.source === 'assistant' ? 'assistant' : letter ? 'mail' : 'manual',
      ...(letter ? { accountId: letter.accountId, quote: String(a.quote ?? '').slice(0, 4000) } : { quote: '' }),
    }));
    return id;
  },
  // The "done" column closes the task; any other names its kind.
  move_task: (a) => {
    const t = world.tasks.find((x) => x.id === a.id);
    if (t) {
      if (a.column === 'done') markDone(t, true); else Object.assign(t, { kind: a.column, status: 'open', doneAt: null });
      t.position = Number(a.position) || 0;
    }
    return null;
  },
  set_task_done: (a) => { const t = world.tasks.find((x) => x.id === a.id); if (t) markDone(t, !!a.done); return null; },
  mark_task_notified: (a) => { const t = world.tasks.find((x) => x.id === a.id); if (t) t.notifiedAt = Math.floor(Date.now() / 1000); return null; },
  delete_task: (a) => {
    const t = world.tasks.find((x) => x.id === a.id);
    if (!t) return null;
    world.tasks = world.tasks.filter((x) => x !== t);
    putInTrash('task', t.title, t.accountId, () => { world.tasks.unshift({ ...t, position: Math.min(0, ...world.tasks.map((x) => x.position ?? 0)) - 1 }); });
    return null;
  },
  trash_list: () => world.trash.map((t) => t.entry),
  // The restored entry is the answer, as the application gives it.
  trash_restore: (a) => {
    const t = world.trash.find((x) => x.entry.id === Number(a.id)) ?? fail('не найдено: в корзине');
    world.trash = world.trash.filter((x) => x !== t);
    t.restore();
    return t.entry;
  },
  trash_forget: (a) => { world.trash = a.id == null ? [] : world.trash.filter((x) => x.entry.id !== Number(a.id)); return null; },
  analyze_recent_now: () => {
    setTimeout(() => localBus.emit('proposals-progress', { running: true, done: 2, total: 5, added: 1 }), 200);
    setTimeout(() => localBus.emit('proposals-progress', { running: false, done: 5, total: 5, added: 2, checked: 5, more: 0, error: null }), 900);
    return { running: true, done: 0, total: 0 };
  },
  reset_proposals: () => {
    setTimeout(() => localBus.emit('proposals-progress', { running: false, done: 0, total: 0, added: 0, checked: 0, more: 0, error: null }), 300);
    return { running: true, done: 0, total: 0 };
  },
  analyze_message: async () => { await pause(700); return 0; },
  get_setting: (a) => world.settings.get(String(a.key)) ?? null,
  // Values are kept as text, as the application's settings table keeps them.
  set_setting: (a) => { world.settings.set(String(a.key), String(a.value ?? '')); return null; },
  semantic_status: () => ({ enabled: world.meaning.downloaded, ...world.meaning }),
  semantic_enable: () => {
    world.meaning.downloaded = true;
    setTimeout(() => { world.meaning.ready = true; localBus.emit('semantic-progress', { phase: 'ready', done: 0, total: 0 }); }, 300);
    return null;
  },
  semantic_search: (a) => meaningSearch(String(a.query ?? ''), a.accountId ?? null, String(a.folder ?? 'inbox'), Number(a.limit) || 40),
  agent_run: async (a) => {
    await pause(600);
    localBus.emit('agent-step', { requestId: a.requestId, tool: 'search_mail', why: 'Ищу письма по запросу', summary: 'Нашла 2 письма' });
    await pause(600);
    const found = liveLetters().filter((l) => l.id === 1 || l.id === 2)
      .map((l) => ({ id: l.id, fromName: l.fromName, fromAddr: l.fromAddr, subject: l.subject, snippet: l.body.slice(0, 140) }));
    return {
      answer: '(мок) Главное на сегодня: подтвердить смету до пятницы и подготовить документы к нотариусу.',
      steps: [{ tool: 'search_mail', summary: 'Нашла 2 письма', why: 'Ищу письма по запросу' }], messages: found,
      cards: [{ type: 'email', to: 'belov@remont-profi.ru', subject: 'Re: Смета на ремонт квартиры', body: replyText, reply_to: found[0]?.id ?? null }],
      model: 'демо',
    };
  },
  compare_models: async (a) => {
    await pause(900);
    const asked = (a.providerIds ?? []) as string[];
    return world.providers.items.filter((p) => asked.includes(String(p.id))).map((p) => ({
      providerId: p.id, name: p.name, model: String(p.config.model ?? ''), text: '(мок) ответ модели ' + p.name, latencyMs: 900,
      error: null, items: [], sent: [{ role: 'user', content: '(мок) запрос' }],
    }));
  },
  risk_map: () => riskMap(),
  brief: () => demoBrief(),
  risk_act: (a) => {
    const action = riskActions[String(a.action)];
    if (!action) return 0;
    const at = Math.floor(Date.now() / 1000);
    const key = String(a.key);
    const held = world.risks.get(key);
    world.risks.set(key, {
      status: action.status, firstSeen: held?.firstSeen ?? at, until: action.hold ? at + action.hold : null, how: action.how, at,
    });
    world.riskPoints += action.points;
    return action.points;
  },
  person_rule_get: (a) => world.personRules.get(String(a.id)) ?? null,
  person_rule_set: (a) => { world.personRules.set(String(a.id), a.rule); localBus.emit('vip-updated', null); return null; },
  notify_status: () => ({ connected: false, tg: { available: false, linked: world.notifyLinked, bot: '' }, chat: { available: false } }),
  notify_tg_link: () => { world.notifyLinked = true; return { url: 'https://t.me/' }; },
  notify_tg_unlink: () => { world.notifyLinked = false; return null; },
  notify_test: fixed(null),
  cloud_speech_connect: () => fail('в браузере не подключается — только в приложении'),
  voice_enable: () => fail('в браузере диктовка не работает — только в приложении'),
  voice_status: fixed(false), voices: fixed([]), speak_text: fixed(null), speak_audio: fixed(null),
  stop_speaking: fixed(null), speaking: fixed(false), cloud_speech_status: fixed(''), cloud_speech_forget: fixed(null),
  cloud_voices: fixed([{ id: 'alena', name: 'Алёна' }, { id: 'filipp', name: 'Филипп' }]),
  transcribe: (a) => {
    const n = Array.isArray(a.samples) ? a.samples.length : Number(a.samples?.length) || 0;
    return n > 32_000 ? 'демо-реплика на ' + Math.round(n / 16_000) + ' с' : '';
  },
  admin_link: () => fail('ни один подключённый ящик не администратор пространства'),
  connect_yandex: () => fail('в демо вход через Яндекс недоступен'),
  caldav_connect: () => fail('в браузере календарь не подключается — только в приложении'),
  test_org_model: () => fail('модели организации не подключены'),
  oauth_available: fixed(false),
  discover_servers: (a) => {
    const domain = String(a.email ?? '').split('@')[1] ?? demoDomain;
    // Shaped as the application answers: the servers, where they came from, the service's name.
    return {
      servers: { imapHost: 'mail.' + domain, imapPort: 993, smtpHost: 'mail.' + domain, smtpPort: 465, caldav: 'https://mail.' + domain },
      source: 'guess', name: '', password: true,
    };
  },
  mailto_take: fixed([]), mail_default_status: fixed({ supported: false, isDefault: false, current: '' }),
  calendar_refresh: fixed(false), create_event: fixed('local-1'),
  busy_detail_get: () => world.busyDetail, busy_detail_set: (a) => { world.busyDetail = String(a.detail); return null; },
  cached_summary: (a) => world.summaries.get([...(a.messageIds ?? [])].sort().join(',')) ?? null,
  save_summary: (a) => {
    world.summaries.set([...(a.messageIds ?? [])].sort().join(','), { text: a.text, model: a.model, createdAt: Math.floor(Date.now() / 1000) });
    return null;
  },
  // The back end's form: the entries with their settings and the default's id, answered after every change too.
  providers: providerList,
  save_provider: (a) => {
    const given = (a.entry ?? {}) as Args;
    const entry = { id: String(given.id || 'p' + Date.now()), name: String(given.name ?? ''), config: { ...(given.config ?? {}) } };
    const i = world.providers.items.findIndex((p) => p.id === entry.id);
    if (i >= 0) world.providers.items[i] = entry; else world.providers.items.push(entry);
    world.providers.defaultId ??= entry.id;
    return providerList();
  },
  remove_provider: (a) => {
    world.providers.items = world.providers.items.filter((p) => p.id !== a.id);
    if (world.providers.defaultId === a.id) world.providers.defaultId = world.providers.items[0]?.id ?? null;
    return providerList();
  },
  set_default_provider: (a) => {
    if (!world.providers.items.some((p) => p.id === a.id)) fail('не найдено: ' + String(a.id));
    world.providers.defaultId = String(a.id);
    return providerList();
  },
  // Sorted, as the application sorts the provider's model ids.
  provider_models: (a) => {
    const kind = a.config?.kind;
    if (kind === 'anthropic') return ['claude-haiku', 'claude-opus', 'claude-sonnet'];
    if (kind === 'giga_chat') return ['GigaChat', 'GigaChat-Max', 'GigaChat-Pro'];
    if (kind === 'open_ai_compatible') return ['gpt-4o', 'gpt-4o-mini', 'o3-mini'];
    return ['model-a', 'model-b'];
  },
  gateway_name: () => world.providers.items.find((p) => p.id === world.providers.defaultId)?.name ?? 'демо-ответ без сети',
  test_gateway: (a) => ({ text: 'готов', model: String(a.config?.model ?? 'mock'), latencyMs: 0, sent: sentTurn('Ответь одним словом: готов?'), masked: false }),
  models_mode: () => modelsStatus(),
  set_models_local: (a) => { world.modelsLocal = !!a.local; return modelsStatus(); },
  set_models_primary: () => modelsStatus(),
  // Only the summaries are the demo's to count; a dry run counts without clearing.
  clear_model_results: (a) => {
    const summaries = world.summaries.size;
    if (!a.dry) world.summaries.clear();
    return { summaries, facts: 0, proposals: 0, analyzed: 0 };
  },
};

/** The bytes a Base64 text decodes to: its padding carries none. */
function decodedLength(base64: string): number {
  const text = base64.replace(/\s/g, '');
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  return Math.max(0, Math.floor((text.length * 3) / 4) - padding);
}

function storeInviteFiles(a: Args, uid: string) {
  const files = ((a.files ?? []) as Args[]).map((f) => ({
    id: 'f' + newId(), name: f.name, mime: f.mime, size: decodedLength(String(f.data ?? '')), data: f.data,
  }));
  const key = a.accountId + ':' + uid;
  const kept = ((world.eventFiles.get(key) ?? []) as Args[]).filter((f) => (a.keepFileIds ?? []).includes(f.id));
  world.eventFiles.set(key, [...kept, ...files]);
  return uid;
}

/** Commands whose answers in the demo are fixed and carry no state. */
const emptyAnswers: Record<string, unknown> = {
  domain_info: { provider: 'custom', source: '', mx: [], vorna: '', service: '', password: true }, dossier_counts: { dir: 0, book: 0, bookIn: 0 }, reset_device: null, caldav_links: [],
  caldav_set_calendar: null, caldav_disconnect: null, caldav_sync_now: 0, book_links: [], book_set_dossier: null,
  org_status: [], org_rules_refresh: [], busy_sharing_get: false, busy_sharing_set: null, vip_emails: [],
  vip_stop_mid: false, message_by_mid: null, person_unite: null,
  directory_refresh: null, email_for_name: '',
  support_address: 'support@' + demoDomain, mute_event: null, snooze_event: null, set_event_conference: null,
  event_get: null, thread_facts: { facts: [], attachments: [] }, thread_facts_ai: [], brief_speech: '',
  analyze_message_report: {
    added: 0, letters: 1, lastFrom: '', signals: [], wasAnalyzed: false, model: 'демо', raw: '[]', items: [], fallback: '',
  }, directory_info: { count: 0 }, directory_people: [],
  colleagues_busy: [], person_lookup: [],
  important_ids: [], origin_lines: [], book_connect: null, book_import_vcf: 0, book_disconnect: null,
  book_sync_now: null,
};

const mockDelayMs = 80;

export async function mockMail(command: string, args: Args = {}): Promise<unknown> {
  await pause(mockDelayMs);
  const answer = commands[command];
  if (answer) return answer(args);
  if (command in emptyAnswers) return structuredClone(emptyAnswers[command]);
  throw new Error('мок не знает команду ' + command);
}

/** Tests reset the in-memory world between cases. */
export const demoWorldForTests = world;
