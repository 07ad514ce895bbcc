// How the proposals view reads the back end's proposals: kinds and groups as shown, the
// Moscow day a proposal belongs to, the title and name as a card starts with them, the
// moment an acceptance sends, and the day scale. Pure functions; the view does the calls.

import { greetingName } from '../writing/followUp';
import { dateKey, months } from './russianDates';
import { ageColour } from './dayRail';

export interface Proposal {
  id: number; kind: string; title: string; quote: string; who: string; start: number; hasTime: boolean; dated: boolean;
  createdAt: number; letterDate: number; source: string; originRef: string; originMsg: string; originTitle: string;
  originBox: string; messageId: number | null; accountId: string;
}

export type Group = 'meeting' | 'mine' | 'theirs';
export interface KindLook { label: string; into: string; tone: string; group: Group }

export const kinds: Record<string, KindLook> = {
  meeting: { label: 'Встреча', into: 'в календарь', tone: 'blue', group: 'meeting' },
  deadline: { label: 'Срок', into: 'в задачи «Мне сделать»', tone: 'orange', group: 'mine' },
  request: { label: 'Вас просят', into: 'в задачи «Мне сделать»', tone: 'violet', group: 'mine' },
  promise_mine: { label: 'Вы обещали', into: 'в задачи «Мне сделать»', tone: 'teal', group: 'mine' },
  promise_theirs: { label: 'Вам обещали', into: 'в задачи «Жду от других»', tone: 'grey', group: 'theirs' },
};
export const kindOf = (kind: string): KindLook => kinds[kind] ?? kinds.request;

/** A kind's or group's tone as the theme colours it. */
export const toneColour = (tone: string): string => 'var(--c-' + tone + ')';

export const groups: { id: Group; label: string; tone: string }[] = [
  { id: 'meeting', label: 'Встречи', tone: 'blue' },
  { id: 'mine', label: 'Мне сделать', tone: 'violet' },
  { id: 'theirs', label: 'Жду от других', tone: 'grey' },
];

const moscowOffset = 10_800;
const daySeconds = 86_400;

/** Days since 1970 as counted in Moscow (UTC+3), whatever the machine's zone. */
export const moscowDay = (unixSeconds: number): number => Math.floor((unixSeconds + moscowOffset) / daySeconds);

/** The day of the letter or message a proposal came from. */
export const proposalDay = (p: Pick<Proposal, 'letterDate' | 'createdAt'>): number => moscowDay(p.letterDate || p.createdAt);

const weekdays = ['вс', 'пн', 'вт', 'ср', 'чт', 'пт', 'сб'];

/** "Сегодня", "Вчера", else "пн, 5 марта". */
export function dayLabel(day: number, today: number): string {
  if (day === today) return 'Сегодня';
  if (day === today - 1) return 'Вчера';
  const d = new Date(day * daySeconds * 1000);
  return weekdays[d.getUTCDay()] + ', ' + d.getUTCDate() + ' ' + months[d.getUTCMonth()];
}

const greeting = /^\s*(добрый день|здравствуйте|привет)[\s!,.:;—-]*/iu;
const titleLimit = 90;

/** The title a card starts with: no greeting, no ", пожалуйста,", no final dot, at most 90 characters. */
export function cleanTitle(title: string): string {
  let t = title.replace(greeting, '').replace(/,\s*пожалуйста\s*,/giu, '').trim();
  t = t.replace(/\.$/u, '').trim();
  const chars = [...t];
  return chars.length > titleLimit ? chars.slice(0, titleLimit).join('') : t;
}

/** "Иван" of "Иван Петров"; else the text without its address, at most 22 characters. */
export function shortName(who: string): string {
  const first = greetingName(who);
  if (first) return first;
  let t = who.replace(/<[^>]*>/g, '').trim();
  if (/^\S+@\S+$/.test(t)) t = t.split('@')[0];
  const chars = [...t];
  return chars.length > 22 ? chars.slice(0, 21).join('') + '…' : t;
}

/** "ivan, Мария Котова" of "ivan@x.ru, Мария Котова": each address cut before "@". */
export const peopleLine = (who: string): string =>
  who.split(',').map((w) => w.trim()).filter(Boolean).map((w) => w.replace(/@\S*/, '')).join(', ');

/** What a card's fields start as and the user changes. */
export interface CardEdit {
  title: string;
  /** Local "YYYY-MM-DD", empty for no deadline. */
  date: string;
  withTime: boolean;
  /** "HH:MM". */
  time: string;
  choice: 'todo' | 'waiting';
  notify: boolean;
}

const pad = (n: number) => String(n).padStart(2, '0');

export function initialEdit(p: Proposal, notifyByDefault: boolean): CardEdit {
  const at = new Date(p.start * 1000);
  return {
    title: cleanTitle(p.title),
    date: p.dated && p.start ? dateKey(at) : '',
    withTime: p.dated && p.hasTime && !!p.start,
    time: p.hasTime && p.start ? pad(at.getHours()) + ':' + pad(at.getMinutes()) : '',
    choice: p.kind === 'promise_theirs' ? 'waiting' : 'todo',
    notify: notifyByDefault,
  };
}

/** A meeting without a time is set at 10:00, anything else at the end of the working day. */
export function acceptance(kind: string, e: Pick<CardEdit, 'date' | 'withTime' | 'time'>): { start: number; hasTime: boolean } {
  if (!e.date) return { start: 0, hasTime: false };
  const [y, m, d] = e.date.split('-').map(Number);
  const chosen = e.withTime && /^\d{1,2}:\d{2}$/.test(e.time);
  const [h, min] = chosen ? e.time.split(':').map(Number) : [kind === 'meeting' ? 10 : 18, 0];
  const start = Math.floor(new Date(y, m - 1, d, h, min).getTime() / 1000);
  return { start, hasTime: chosen && start !== 0 };
}

/** Whether the card can hand the agreement over: a promise of others with a person, waited for. */
export const handsOver = (p: Proposal, e: Pick<CardEdit, 'choice'>): boolean =>
  p.kind === 'promise_theirs' && p.who.trim() !== '' && e.choice === 'waiting';

/** What one accepted card sends: the response, and only a single acceptance hands over. */
export function acceptRequest(p: Proposal, e: CardEdit, response: string, single: boolean) {
  const { start, hasTime } = acceptance(p.kind, e);
  const title = e.title.trim() || cleanTitle(p.title);
  return { id: p.id, title, start, hasTime, response, handOver: single && e.notify && handsOver(p, e) && response === 'waiting' };
}

/** How a card of the bulk acceptance answers: meetings accepted, the rest with their choice. */
export const bulkResponse = (p: Proposal, e: CardEdit): string => (p.kind === 'meeting' ? 'accepted' : e.choice);

export function matchesSearch(p: Proposal, text: string): boolean {
  const q = text.trim().toLowerCase();
  if (!q) return true;
  return [p.title, p.quote, p.who].some((f) => (f ?? '').toLowerCase().includes(q));
}

export interface DayBar { day: number; label: string; count: number; width: number; colour: string }

/** One bar per day, newest first, the widest day 100 % and none under 14 %. */
export function dayScale(items: readonly Proposal[], today: number): DayBar[] {
  const counts = new Map<number, number>();
  for (const p of items) counts.set(proposalDay(p), (counts.get(proposalDay(p)) ?? 0) + 1);
  const largest = Math.max(1, ...counts.values());
  return [...counts.entries()].sort((a, b) => b[0] - a[0]).map(([day, count]) => ({
    day, label: dayLabel(day, today), count, width: Math.max(14, Math.round((count / largest) * 100)), colour: ageColour(today - day),
  }));
}

/** A dated card whose date has passed; an undated one never is. */
export function isOverdue(p: Pick<Proposal, 'dated' | 'start'>, nowSeconds: number): boolean {
  return p.dated && p.start > 0 && p.start < nowSeconds;
}

export interface Progress { running?: boolean; done?: number; total?: number; added?: number; checked?: number; more?: number; error?: string | null }

/** The line under "Проверить переписки" for one "proposals-progress" report. */
export function progressLine(p: Progress): string {
  if (p.running) {
    if (!p.total) return 'Ищу переписки для разбора…';
    return 'Разбираю переписки: ' + (p.done ?? 0) + ' из ' + p.total + (p.added ? ' · найдено ' + p.added : '');
  }
  if (p.error) return p.error;
  if (p.checked === undefined || p.checked === null) return '';
  if (p.checked === 0) {
    return 'Новых переписок для разбора нет: свежие уже разобраны, а в остальных за последние дни не нашлось просьб, сроков или обещаний. Новые письма разберутся сами (или нажмите кнопку позже).';
  }
  return 'Разобрано переписок: ' + p.checked + '. ' + (p.added ? 'Новых предложений: ' + p.added + '.' : 'Новых договорённостей нет.')
    + (p.more ? ' Осталось ещё ' + p.more + ' — разберутся при следующих письмах или по кнопке.' : '');
}

/** What marks the source in its letter: the whole quote, and its first six words for a quote the letter wraps. */
export function quoteMarks(quote: string): string[] {
  const q = quote.trim();
  if (!q) return [];
  const start = q.split(/\s+/).slice(0, 6).join(' ');
  return start === q ? [q] : [q, start];
}

/** A failed summary's reason without the layer's "Error: " and the model's own prefix. */
export const summaryFailure = (text: string): string => text.replace(/^Error:\s*/, '').replace(/^Модель:\s*/i, '');
