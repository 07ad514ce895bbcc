// The dossier's rules without the page: the shapes the back end answers, the filters and
// which rows they show, the marks and lines of a row, a card's addresses, the important-
// person rule and the texts of the statistics. The view and its commands are elsewhere.

import { dayAndShortMonth, plural } from '../planner/russianDates';

export interface PersonRow {
  id?: number; name: string; emails: string[]; line?: string; category?: string; scope?: string; inDossier?: boolean;
  isOwner?: boolean; org?: string; received?: number; sent?: number; lastAt?: number;
}
export interface SuggestedPerson { name: string; emails: string[]; line?: string; scope?: string }
export interface DossierCounts { dir: number; book: number; bookIn: number }

export interface CardPerson {
  id: number; name: string; emails: string[]; primaryEmail?: string; category: string; org: string; role: string;
  fields: Record<string, string>; notes: string; tags: string; curated: boolean;
}
export interface CardStats {
  received: number; sent: number; meetings: number; months: [number, number, number][]; myReplySecs: number | null;
  theirReplySecs: number | null; lastFrom: number | null; lastTo: number | null; alerts: number; openProposals: number;
}
export interface DirectoryEntry { title?: string; dept?: string; phone?: string; extra?: Record<string, unknown> | null; groups?: string[] }
export interface Hint { personId?: number | null; email?: string; name: string; why: string }
export interface CardTask { title: string; kind: string; due?: number | null }
export interface RecentLetter { id: number; fromAddr: string; subject: string; date: number }
export interface Card {
  person: CardPerson; stats?: Partial<CardStats> | null; directory?: DirectoryEntry | null; hints?: Hint[]; tasks?: CardTask[]; recent?: RecentLetter[];
}
export interface PersonRule { notifyNew: boolean; replyHours: number; channels: string[] }

export const categories = ['коллега', 'руководство', 'клиент', 'партнёр', 'подрядчик', 'банк/финансы', 'семья', 'сервис'];
export const serviceCategory = 'сервис';

export interface FilterButton { key: string; label: string; title: string }

/** The filter buttons: the fixed views, the directory and the book when they hold anyone, then the categories. */
export function filterButtons(counts: DossierCounts | null, services: number): FilterButton[] {
  const out: FilterButton[] = [
    { key: '', label: 'Все люди', title: 'Люди — без рассылок и сервисов' },
    { key: '@org', label: 'Персональные', title: 'Сотрудники вашей организации — из справочника организации и по домену рабочего ящика' },
    { key: '@ext', label: 'Внешние', title: 'Люди не из вашей организации' },
  ];
  if (counts && counts.dir > 0) {
    out.push({ key: '@dir', label: 'Справочник ' + counts.dir, title: 'Сотрудники из справочника организации — их ведёт администратор' });
  }
  if (counts && counts.book > 0) {
    out.push({
      key: '@book',
      label: counts.bookIn > 0 ? `Адресная книга ${counts.bookIn} из ${counts.book}` : 'Адресная книга ' + counts.book,
      title: `Свои контакты адресной книги ящика, которых нет в справочнике: в досье ${counts.bookIn} из ${counts.book}, остальные — в «Предлагаемых»`,
    });
  }
  for (const c of categories) out.push({ key: c, label: c === serviceCategory && services > 0 ? `${c} ${services}` : c, title: '' });
  return out;
}

/** Pressing the active filter clears it. */
export const nextFilter = (current: string, pressed: string): string => (current === pressed ? '' : pressed);

/** The address book shows its contacts whether or not they are in the dossier; every other view only the dossier. */
export const shownRows = (rows: PersonRow[], filter: string): PersonRow[] =>
  filter === '@book' ? rows : rows.filter((r) => r.inDossier !== false);

/** People a search found in the correspondence but not in the dossier. */
export const outsideRows = (rows: PersonRow[], filter: string, query: string): PersonRow[] =>
  query.trim() && filter !== '@book' ? rows.filter((r) => r.inDossier === false) : [];

/** First letters of the first two words of the name (of the address without one). */
export function initials(name: string, email = ''): string {
  const words = (name.trim() || email.trim()).split(/\s+/).filter(Boolean);
  const letters = words.slice(0, 2).map((w) => w.charAt(0).toUpperCase()).join('');
  return letters || '?';
}

/** The marks beside a row's name: the owner is only himself. */
export function rowMarks(r: PersonRow, filter: string): string[] {
  if (r.isOwner) return ['это вы'];
  const marks: string[] = [];
  if (r.inDossier === false) marks.push('не в досье');
  if (r.category) marks.push(r.category);
  if (r.scope === 'external' && filter !== '@ext') marks.push('внешний');
  return marks;
}

/** The description line of a row, with the number of its addresses when it has several. */
export function rowLine(r: Pick<PersonRow, 'line' | 'emails'>): string {
  const first = r.line || r.emails[0] || '';
  return r.emails.length > 1 ? `${first} · ${r.emails.length} адреса` : first;
}

/** Suggested people the search text finds, by name, address or line. */
export function matchSuggested(list: SuggestedPerson[], query: string): SuggestedPerson[] {
  const q = query.trim().toLowerCase();
  if (!q) return list;
  return list.filter((s) => [s.name, s.line ?? '', ...s.emails].some((t) => t.toLowerCase().includes(q)));
}

/** The empty list's text. */
export function emptyText(query: string, filter: string, outside: number): string | null {
  if (query.trim()) return outside ? null : 'Никого не нашлось';
  return filter ? 'В досье никого с этим отбором' : 'Досье пока пустое';
}

/** The directory's further values, named with a capital: texts, numbers and yes/no only, none empty. */
export function directoryExtras(extra: Record<string, unknown> | null | undefined): [string, string][] {
  return Object.entries(extra ?? {})
    .filter(([, v]) => ['string', 'number', 'boolean'].includes(typeof v) && String(v).trim() !== '')
    .map(([k, v]) => [k.charAt(0).toUpperCase() + k.slice(1), typeof v === 'boolean' ? (v ? 'да' : 'нет') : String(v)]);
}

/** The primary address: the card's own when it is among the addresses, else the first. */
export function primaryOf(p: Pick<CardPerson, 'emails' | 'primaryEmail'>): string {
  return p.primaryEmail && p.emails.includes(p.primaryEmail) ? p.primaryEmail : p.emails[0] ?? '';
}

/** The addresses with the primary first. */
export function orderedEmails(p: Pick<CardPerson, 'emails' | 'primaryEmail'>): string[] {
  const primary = primaryOf(p);
  return primary ? [primary, ...p.emails.filter((e) => e !== primary)] : [];
}

/** A typed address to link: trimmed and lower-cased; null when it is no address at all. */
export function linkAddress(text: string): string | null {
  const a = text.trim().toLowerCase();
  return a.includes('@') ? a : null;
}

/** "Name <address>" for the letter's "Кому" (the address alone without a name). */
export const recipientOf = (name: string, address: string): string => (name.trim() ? `${name.trim()} <${address}>` : address);

/** Other people the merge search offers: at most eight, none sharing an address with the card. */
export function mergeCandidates(rows: PersonRow[], card: Pick<CardPerson, 'id' | 'emails'>, limit = 8): PersonRow[] {
  const own = new Set(card.emails.map((e) => e.toLowerCase()));
  return rows.filter((r) => !(card.id && r.id === card.id) && !r.emails.some((e) => own.has(e.toLowerCase()))).slice(0, limit);
}

/** Merging a card and linking an address are the same gesture: a person with an id merges, an address links. */
export type Joining = { kind: 'merge'; from: number } | { kind: 'link'; email: string } | null;
export function joiningOf(other: { id?: number; personId?: number | null; emails?: string[]; email?: string }): Joining {
  const id = other.id || other.personId;
  if (id) return { kind: 'merge', from: id };
  const email = other.email ?? other.emails?.[0];
  return email ? { kind: 'link', email } : null;
}

/** Switching the important-person mark on starts with the new letter at once, a reminder after two hours, both channels. */
export const importantRule = (): PersonRule => ({ notifyNew: true, replyHours: 2, channels: ['tg', 'chat'] });
export const replyChoices: [number, string][] = [[1, '1 час'], [2, '2 часа'], [4, '4 часа'], [8, '8 часов'], [24, 'сутки'], [0, 'не напоминать']];

/** The note under the channels when they cannot reach the user; null when nothing is amiss. */
export interface NotifyStatus { connected?: boolean; tg?: { available?: boolean; linked?: boolean } }
export function channelNote(status: NotifyStatus | null, rule: PersonRule | null): string | null {
  if (!status || !rule) return null;
  if (!status.connected) return 'Telegram и чат — через сервер организации; сейчас придёт только уведомление на компьютере.';
  if (rule.channels.includes('tg') && !status.tg?.linked) return 'Telegram ещё не подключён —';
  return null;
}

/** A response time: minutes under an hour, hours under a day, else days with one decimal; 0 means no answers yet. */
export function replyTime(seconds: number | null | undefined): string {
  if (!seconds || !Number.isFinite(seconds) || seconds < 0) return '—';
  if (seconds < 3600) return Math.round(seconds / 60) + ' мин';
  if (seconds < 86_400) return Math.round(seconds / 3600) + ' ч';
  return (seconds / 86_400).toFixed(1) + ' дн.';
}

const monthNames = ['янв', 'фев', 'мар', 'апр', 'май', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];
const fullMonths = ['январь', 'февраль', 'март', 'апрель', 'май', 'июнь', 'июль', 'август', 'сентябрь', 'октябрь', 'ноябрь', 'декабрь'];

export interface MonthBar { title: string; label: string; name: string; from: number; to: number }

/** Twelve months of paired bars, as shares of the largest value; the month name on every other bar. */
export function monthBars(months: [number, number, number][]): MonthBar[] {
  const last = months.slice(-12);
  const top = Math.max(1, ...last.flatMap(([, a, b]) => [a, b]));
  return last.map(([start, a, b], i) => {
    const d = new Date(start * 1000);
    return {
      title: `${fullMonths[d.getMonth()]} ${d.getFullYear()}: от него ${a}, от вас ${b}`,
      label: a || b ? `${a}·${b}` : '',
      name: i % 2 === 0 ? monthNames[d.getMonth()] : '',
      from: a / top, to: b / top,
    };
  });
}

/** A day of the card and the list: "5 мар", with the year when it is not this one; "—" for none. */
export function shortDate(at: number | null | undefined, now = new Date()): string {
  if (!at) return '—';
  const d = new Date(at * 1000);
  return dayAndShortMonth(d, d.getFullYear() !== now.getFullYear());
}

/** The owner's card: his scoped mailboxes' addresses. */
export const scopedAddressesLine = (addresses: string[]): string => 'В выбранных ящиках: ' + addresses.join(', ') + '.';

/** A task with the person: what is waited for from him, else what the user must do; with its date. */
export function taskLine(t: CardTask, now = new Date()): string {
  return (t.kind === 'waiting' ? 'жду от него' : 'мне сделать') + ': ' + t.title + (t.due ? ' · до ' + shortDate(t.due, now) : '');
}

export const proposalsLine = (n: number): string => 'Предложений ждут решения: ' + n;
export const addressCountLine = (n: number): string => n + ' ' + plural(n, ['адрес', 'адреса', 'адресов']);

// A named field typed into and emptied again is no change: the card never had it.
const comparable = (p: CardPerson) =>
  JSON.stringify({ ...p, fields: Object.fromEntries(Object.entries(p.fields ?? {}).filter(([, v]) => v !== '')) });

/** Whether the edited person differs from the card as loaded. */
export const changed = (draft: CardPerson | null, card: CardPerson | null): boolean =>
  !!draft && !!card && comparable(draft) !== comparable(card);
