// The tasks board's rules without the page: which column a task stands in, the stored
// filter and what it keeps, the chip counts, the position a dropped card takes, and the
// editor's record turned into a due time and a reminder. Pure: the clock is an argument.

import { dateKey, shortMoment } from './russianDates';
import type { Commitment } from '../writing/followUp';

/** A task as the `tasks` command answers it. */
export interface Task {
  id: number;
  accountId: string | null;
  kind: string;
  title: string;
  due: number | null;
  who: string;
  messageId: number | null;
  quote: string;
  status: string;
  doneAt?: number | null;
  remindAt: number | null;
  position: number;
  whoEmail: string;
  notifiedAt: number | null;
  remindMe: boolean;
  remindThem: boolean;
  source: string;
  sourceRef: string;
  sourceTitle: string;
  sourceMsg: string;
  originBox: string;
}

export type Column = 'todo' | 'waiting' | 'done';
export const columns: { key: Column; title: string; tab: string; add: string }[] = [
  { key: 'todo', title: 'Мне сделать', tab: 'Мне сделать', add: 'Задача' },
  { key: 'waiting', title: 'Жду от других', tab: 'Жду', add: 'Ожидание' },
  { key: 'done', title: 'Сделано', tab: 'Сделано', add: '' },
];
export const columnTitle = (key: string) => columns.find((c) => c.key === key)?.title ?? 'Просрочено';

export const isDone = (t: Task) => t.status === 'done';
export const columnOf = (t: Task): Column => (isDone(t) ? 'done' : t.kind === 'waiting' ? 'waiting' : 'todo');

export const sourceLabels: Record<string, string> = {
  mail: 'из письма', meeting: 'со встречи', chat: 'из чата', telegram: 'из Telegram', assistant: 'от помощника',
};

// ---- filters ----

export interface TaskFilter { mine: string; when: string; src: string; who: string; stat: string; meet: string }
export const emptyFilter: TaskFilter = { mine: '', when: '', src: '', who: '', stat: '', meet: '' };
export const filterKey = 'vrk-tasks-filter';

const allowed: Record<keyof TaskFilter, readonly string[] | null> = {
  mine: ['', 'todo', 'waiting'], when: ['', 'overdue', 'today', 'week', 'nodue'], src: ['', 'mail', 'meeting', 'chats', 'manual'],
  who: null, stat: ['', 'open', 'done'], meet: null,
};

/** A stored record field by field: what is missing or does not read takes the default. */
export function readFilter(stored: unknown): TaskFilter {
  const s = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
  const out = { ...emptyFilter };
  for (const key of Object.keys(emptyFilter) as (keyof TaskFilter)[]) {
    const v = s[key];
    if (typeof v === 'string' && (allowed[key]?.includes(v) ?? true)) out[key] = v;
  }
  return out;
}

export const filterSet = (f: TaskFilter) => Object.values(f).some((v) => v !== '');

/** Local midnight, the next one and the end of the week (Sunday's end), in Unix seconds. */
export function timeFrame(now: Date): { day0: number; day1: number; weekEnd: number } {
  const day0 = Math.floor(new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime() / 1000);
  const fromMonday = (now.getDay() + 6) % 7;
  return { day0, day1: day0 + 86_400, weekEnd: day0 + (7 - fromMonday) * 86_400 };
}

export function sourceGroup(t: Task): string {
  if (t.source === 'meeting') return 'meeting';
  if (t.source === 'chat' || t.source === 'telegram') return 'chats';
  if (t.source === 'mail' || (!t.source && t.messageId)) return 'mail';
  return 'manual';
}

export const isOverdue = (t: Task, now: number) => !isDone(t) && t.due !== null && t.due < now;

/** Where the board is looked at: the time, and whether on a phone (which has no `mine` filter). */
export interface View { now: Date; phone: boolean; focus: string | null }

function passes(t: Task, f: TaskFilter, v: View): boolean {
  const now = v.now.getTime() / 1000;
  if (v.focus === 'overdue' && !isOverdue(t, now)) return false;
  if (f.mine && !v.phone && t.kind !== f.mine) return false;
  if (f.when === 'nodue') {
    if (t.due !== null) return false;
  } else if (f.when) {
    if (t.due === null) return false;
    const { day0, day1, weekEnd } = timeFrame(v.now);
    if (f.when === 'overdue' && !isOverdue(t, now)) return false;
    if (f.when === 'today' && !(t.due >= day0 && t.due < day1)) return false;
    if (f.when === 'week' && !(t.due >= day0 && t.due < weekEnd)) return false;
  }
  if (f.src && sourceGroup(t) !== f.src) return false;
  const who = f.who.trim().toLowerCase();
  if (who && !(t.who.toLowerCase().includes(who) || t.whoEmail.toLowerCase().includes(who))) return false;
  if (f.stat === 'done' && !isDone(t)) return false;
  if (f.stat === 'open' && isDone(t)) return false;
  if (f.meet && !(t.source === 'meeting' && t.sourceTitle === f.meet)) return false;
  return true;
}

export const shownTasks = (items: readonly Task[], f: TaskFilter, v: View) => items.filter((t) => passes(t, f, v));

/** How many tasks remain with `field` set to `value` on top of the other filters. */
export const chipCount = (items: readonly Task[], f: TaskFilter, field: keyof TaskFilter, value: string, v: View) =>
  shownTasks(items, { ...f, [field]: value }, v).length;

/** The columns shown: the focus's, the `mine` filter's with «Сделано», less what the status filter hides. */
export function visibleColumns(f: TaskFilter, v: View): Column[] {
  return columns.map((c) => c.key).filter((key) => {
    if (v.focus && v.focus !== 'overdue' && v.focus !== key) return false;
    if (f.mine && !v.phone && key !== f.mine && key !== 'done') return false;
    if (f.stat === 'open' && key === 'done') return false;
    if (f.stat === 'done' && key !== 'done') return false;
    return true;
  });
}

/** Titles of the meetings tasks came from, newest task first, each once. */
export function meetingTitles(items: readonly Task[]): string[] {
  const newest = [...items].filter((t) => t.source === 'meeting' && t.sourceTitle).sort((a, b) => b.id - a.id);
  return [...new Set(newest.map((t) => t.sourceTitle))];
}

export const people = (items: readonly Task[]) =>
  [...new Set(items.map((t) => t.who.trim()).filter(Boolean))].sort((a, b) => a.localeCompare(b, 'ru'));

// ---- cards ----

/** "пт, 5 мар, 10:00"; a moment at 18:00 is the end of a working day and reads as the date alone. */
export const dateLabel = (unix: number) => shortMoment(unix).replace(/, 18:00$/, '');

/** The first word of the name, or «ответственному». */
export const shortName = (who: string) => who.replace(/<[^>]*>/g, '').trim().split(/\s+/)[0] || 'ответственному';

export const personText = (who: string, email: string) => (who && email && who !== email ? who + ' <' + email + '>' : who || email);

export const commitmentOf = (t: Pick<Task, 'title' | 'due' | 'who' | 'whoEmail' | 'quote' | 'messageId' | 'kind'>): Commitment =>
  ({ title: t.title, due: t.due, who: personText(t.who, t.whoEmail), quote: t.quote, messageId: t.messageId, kind: t.kind });

/**
 * The position a card dropped at `slot` (before or after another card, or null for the end)
 * takes among `list`, the column's cards in order; the dragged card itself is not a neighbour.
 * Null when dropped on itself.
 */
export function dropPosition(list: readonly Pick<Task, 'id' | 'position'>[], dragged: number,
  slot: { id: number; after: boolean } | null): number | null {
  if (slot?.id === dragged) return null;
  const rest = list.filter((t) => t.id !== dragged);
  const found = slot ? rest.findIndex((t) => t.id === slot.id) : -1;
  const at = found < 0 ? rest.length : found + (slot?.after ? 1 : 0);
  const prev = rest[at - 1];
  const next = rest[at];
  if (prev && next) return (prev.position + next.position) / 2;
  if (prev) return prev.position + 1;
  if (next) return next.position - 1;
  return 0;
}

// ---- editor ----

export interface EditorRecord {
  id: number | null;
  kind: string;
  title: string;
  date: string;
  time: string;
  who: string;
  remind: boolean;
  rdate: string;
  rtime: string;
  remindMe: boolean;
  remindThem: boolean;
  notifiedAt: number | null;
  accountId: string | null;
  quote: string;
  messageId: number | null;
}

const pad = (n: number) => String(n).padStart(2, '0');
const timeOf = (d: Date) => pad(d.getHours()) + ':' + pad(d.getMinutes());
const tomorrow = (now: Date) => dateKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));

export function newEditor(kind: string, notifyResponsible: boolean, now: Date): EditorRecord {
  return {
    id: null, kind, title: '', date: '', time: '', who: '', remind: false, rdate: tomorrow(now), rtime: '10:00',
    remindMe: true, remindThem: kind === 'waiting' && notifyResponsible, notifiedAt: null, accountId: null, quote: '', messageId: null,
  };
}

export function editorOf(t: Task, now: Date): EditorRecord {
  const due = t.due !== null ? new Date(t.due * 1000) : null;
  const remind = t.remindAt !== null ? new Date(t.remindAt * 1000) : null;
  return {
    id: t.id, kind: t.kind, title: t.title,
    date: due ? dateKey(due) : '', time: due && timeOf(due) !== '18:00' ? timeOf(due) : '',
    who: personText(t.who, t.whoEmail), remind: remind !== null,
    rdate: remind ? dateKey(remind) : due ? dateKey(due) : tomorrow(now), rtime: remind ? timeOf(remind) : '10:00',
    remindMe: t.remindMe, remindThem: t.remindThem, notifiedAt: t.notifiedAt, accountId: t.accountId, quote: t.quote, messageId: t.messageId,
  };
}

const bareAddress = /^[^\s@<>,;]+@[^\s@<>,;]+\.[^\s@<>,;.]+$/;

/** The person field as name and address: "Имя <адрес>", a bare address, or a name alone. */
export function splitPerson(text: string): { who: string; whoEmail: string } {
  const t = text.trim();
  const angled = /<([^<>\s]+@[^<>\s]+)>/.exec(t);
  if (angled) {
    const who = t.replace(angled[0], '').trim().replace(/,\s*$/, '').replace(/^"|"$/g, '').trim();
    return { who: who || angled[1], whoEmail: angled[1] };
  }
  if (bareAddress.test(t)) return { who: t, whoEmail: t };
  return { who: t.replace(/,\s*$/, '').trim(), whoEmail: '' };
}

/** A local "YYYY-MM-DD" at "HH:MM" in Unix seconds; null without a date. */
export function localMoment(date: string, time: string): number | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!d) return null;
  const [h, m] = (/^(\d{1,2}):(\d{2})$/.exec(time) ?? [null, '0', '0']).slice(1).map(Number);
  return Math.floor(new Date(Number(d[1]), Number(d[2]) - 1, Number(d[3]), h, m).getTime() / 1000);
}

export interface TaskToSave {
  id: number | null; kind: string; title: string; due: number | null; who: string; remindAt: number | null;
  whoEmail: string; remindMe: boolean; remindThem: boolean;
}

/** The `save_task` arguments of an editor record; null while the title is empty. */
export function taskToSave(e: EditorRecord): TaskToSave | null {
  const title = e.title.trim();
  if (!title) return null;
  const { who, whoEmail } = splitPerson(e.who);
  const due = localMoment(e.date, e.time || '18:00');
  const remindAt = e.remind ? localMoment(e.rdate || e.date, e.rtime || '10:00') : null;
  return { id: e.id, kind: e.kind, title, due, who, remindAt, whoEmail, remindMe: e.remindMe, remindThem: e.remindThem && whoEmail !== '' };
}

/** What the result line says of a saved reminder; empty when none was set. */
export function reminderLine(s: TaskToSave): string {
  if (s.remindAt === null) return '';
  const them = s.remindThem ? (s.who || s.whoEmail) + ' письмом' : '';
  const whom = s.remindMe && them ? 'вам и ' + them : s.remindMe ? 'вам' : them || 'выключено';
  return 'Напоминание ' + dateLabel(s.remindAt) + ': ' + whom;
}
