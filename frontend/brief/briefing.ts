// The rules of the day briefing («Сегодня»): the greeting and the user's first name,
// the summary line, a meeting's state and answer, the deadlines' grouping and wording,
// the week overview's figures, and when the opening chime plays. Days and clock times
// are Moscow's (UTC+3), as the back end counts them. Pure functions: the clock is given.

import { months, plural, shortMonths, shortWeekdays } from '../planner/russianDates';
import { moscowDay } from '../planner/proposals';

export interface BriefEvent {
  accountId: string;
  event: { uid: string; summary: string; start: number; end: number; allDay: boolean; url?: string; conference?: string };
  response: string;
}
export interface BriefDeadline {
  id: number; kind: string; title: string; due: number; who: string; whoEmail: string; quote: string;
  messageId: number | null; group: number[];
}
export interface BriefLetter { id: number; fromName: string; fromAddr: string; subject: string; date: number; snippet: string; reasons: string[] }
export interface BriefProposal { id: number; title: string; start: number; hasTime: boolean; who: string }
export interface BriefChat { chatId: number; title: string; unread: number; lastTs: number; lastText: string }
export interface WeekDay { day: number; events: string[]; deadlines: string[] }
export interface Briefing {
  important: BriefLetter[];
  events: BriefEvent[];
  deadlines: BriefDeadline[];
  proposals: number;
  unread: number;
  perDay: [number, number, number][];
  topSenders: [string, string, number][];
  tasksTodo: number;
  tasksWaiting: number;
  tasksDoneWeek: number;
  eventsWeek: number;
  proposalsWeek: BriefProposal[];
  weekAhead: WeekDay[];
  telegram: BriefChat[];
}

const moscowOffset = 10_800;
export const daySeconds = 86_400;
/** The moment as a Date whose UTC fields read Moscow's wall clock. */
const moscow = (unixSeconds: number) => new Date((unixSeconds + moscowOffset) * 1000);
export const moscowHour = (unixSeconds: number): number => moscow(unixSeconds).getUTCHours();
/** The first second of a Moscow day number. */
export const dayStart = (day: number): number => day * daySeconds - moscowOffset;

const weekdays = ['воскресенье', 'понедельник', 'вторник', 'среда', 'четверг', 'пятница', 'суббота'];
const pad = (n: number) => String(n).padStart(2, '0');

/** "пятница, 18 декабря". */
export function longDate(unixSeconds: number): string {
  const d = moscow(unixSeconds);
  return weekdays[d.getUTCDay()] + ', ' + d.getUTCDate() + ' ' + months[d.getUTCMonth()];
}
/** "5 марта". */
export function dayMonth(unixSeconds: number): string {
  const d = moscow(unixSeconds);
  return d.getUTCDate() + ' ' + months[d.getUTCMonth()];
}
/** "пт, 5 мар". */
export function shortDay(unixSeconds: number): string {
  const d = moscow(unixSeconds);
  return shortWeekdays[d.getUTCDay()] + ', ' + d.getUTCDate() + ' ' + shortMonths[d.getUTCMonth()];
}
export function clock(unixSeconds: number): string {
  const d = moscow(unixSeconds);
  return pad(d.getUTCHours()) + ':' + pad(d.getUTCMinutes());
}
/** "14:05" for a moment of today, else "5 мар". */
export function shortTime(unixSeconds: number, now: number): string {
  if (moscowDay(unixSeconds) === moscowDay(now)) return clock(unixSeconds);
  const d = moscow(unixSeconds);
  return d.getUTCDate() + ' ' + shortMonths[d.getUTCMonth()];
}
/** "2026-12-18": the day's text in the chime's memory. */
export function dayText(unixSeconds: number): string {
  const d = moscow(unixSeconds);
  return d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate());
}

export type PartOfDay = 'morning' | 'day' | 'evening';
export const partOfDay = (hour: number): PartOfDay => (hour < 12 ? 'morning' : hour < 18 ? 'day' : 'evening');
const greetings: Record<PartOfDay, string> = { morning: 'Доброе утро', day: 'Добрый день', evening: 'Добрый вечер' };
export const greeting = (hour: number, name: string): string => greetings[partOfDay(hour)] + (name ? ', ' + name : '');

const signatureName = /^\p{Lu}[\p{L}-]*(\s+\p{Lu}[\p{L}-]*){0,2}$/u;

/**
 * The first word of the name the user gave, else of the first mailbox's sender name,
 * else of a signature whose first line is one to three capitalised words; else empty.
 */
export function firstName(manualNames: string, senderNames: readonly string[], signature: string): string {
  const firstWord = (s: string) => s.trim().split(/\s+/)[0] ?? '';
  const manual = manualNames.split(/[,;\n]/).map((s) => s.trim()).find(Boolean);
  if (manual) return firstWord(manual);
  const sender = senderNames.map((s) => s.trim()).find(Boolean);
  if (sender) return firstWord(sender);
  const line = signature.split('\n').map((s) => s.trim()).find(Boolean) ?? '';
  return signatureName.test(line) ? firstWord(line) : '';
}

const counted = (n: number, forms: readonly [string, string, string]) => n + ' ' + plural(n, forms);

/** The summary line's parts; the proposals' link is `proposalsLink`. */
export function summaryParts(b: Pick<Briefing, 'events' | 'deadlines' | 'important' | 'unread'>, important = b.important.length): string[] {
  return [
    b.events.length ? counted(b.events.length, ['встреча', 'встречи', 'встреч']) : 'встреч нет',
    b.deadlines.length ? counted(b.deadlines.length, ['срок', 'срока', 'сроков']) + ' на неделе' : 'сроков нет',
    counted(important, ['важное письмо', 'важных письма', 'важных писем']),
    counted(b.unread, ['непрочитанное', 'непрочитанных', 'непрочитанных']),
  ];
}
export const proposalsLink = (n: number): string => counted(n, ['предложение ждёт', 'предложения ждут', 'предложений ждут']) + ' решения';
export const chatUnread = (n: number): string => counted(n, ['новое сообщение', 'новых сообщения', 'новых сообщений']);

export const requisitesReason = 'реквизиты изменились';
/** Letters that say the payment details changed are a warning of their own, not among the important. */
export function splitRequisites(letters: readonly BriefLetter[]): { warnings: BriefLetter[]; important: BriefLetter[] } {
  const changed = (l: BriefLetter) => l.reasons.includes(requisitesReason);
  return { warnings: letters.filter(changed), important: letters.filter((l) => !changed(l)) };
}

export function meetingTime(e: BriefEvent['event']): string {
  return e.allDay ? 'весь день' : clock(e.start) + '–' + clock(e.end);
}
export function meetingState(e: BriefEvent['event'], now: number): string {
  if (e.allDay) return 'весь день';
  if (now >= e.end) return 'завершилась';
  if (now >= e.start) return 'идёт сейчас';
  const ahead = e.start - now;
  return ahead < 3600 ? 'через ' + Math.max(1, Math.ceil(ahead / 60)) + ' мин' : 'через ' + Math.round(ahead / 3600) + ' ч';
}
export function meetingAnswer(response: string, ended: boolean): string {
  if (response === 'accepted') return ended ? 'была принята' : 'принята';
  if (response === 'declined') return 'отклонена';
  if (response === 'tentative') return 'под вопросом';
  return ended ? 'пропущена — ответа не было' : 'ждёт ответа';
}

/** Overdue: due before the view was opened; the rest is the week's. */
export function splitDeadlines(list: readonly BriefDeadline[], openedAt: number): { overdue: BriefDeadline[]; week: BriefDeadline[] } {
  return { overdue: list.filter((d) => d.due < openedAt), week: list.filter((d) => d.due >= openedAt) };
}
export function deadlineWhen(d: Pick<BriefDeadline, 'kind' | 'due'>, now: number): string {
  const waiting = d.kind === 'waiting';
  if (d.due < now) return 'просрочено с ' + dayMonth(d.due);
  if (moscowDay(d.due) === moscowDay(now)) return waiting ? 'ожидаем сегодня' : 'сегодня';
  return (waiting ? 'ожидаем до ' : 'до ') + shortDay(d.due);
}
export function deadlineWho(d: Pick<BriefDeadline, 'kind' | 'who'>): string {
  if (d.kind === 'waiting') return 'ждём от: ' + (d.who || 'не указано');
  return 'на вас' + (d.who ? ' · для ' + d.who : '');
}
export const groupIds = (list: readonly BriefDeadline[]): number[] => list.flatMap((d) => (d.group?.length ? d.group : [d.id]));
export const doneLabel = (d: BriefDeadline): string => (d.group.length > 1 ? 'Сделано (' + d.group.length + ')' : 'Сделано');
export const doneTooltip = (d: BriefDeadline): string =>
  d.group.length > 1 ? 'Отметить сделанными все ' + d.group.length + ' одинаковые задачи' : 'Отметить сделанным';
export const doneAllQuestion = (n: number): string => 'Отметить сделанными ' + n + ' — ' + (n === 1 ? 'задачу' : 'задачи') + '?';
export const removeAllQuestion = (n: number): string => 'Убрать ' + n + ' задач? Они будут в корзине 30 дней — вернуть можно оттуда.';
export const declineAllQuestion = (n: number): string => 'Отклонить ' + n + ' — больше не предлагать?';
export const proposalWhen = (p: BriefProposal, now: number): string =>
  p.start < now ? 'просрочено с ' + dayMonth(p.start) : shortDay(p.start);
export const proposalFrom = (p: BriefProposal): string => (p.who ? 'от: ' + p.who : 'из письма');

/** The reminder letter a waiting deadline asks for: the person with the address when known. */
export function reminderOf(d: BriefDeadline) {
  const who = d.who && d.whoEmail ? d.who + ' <' + d.whoEmail + '>' : d.who || d.whoEmail;
  return { title: d.title, due: d.due, who, quote: d.quote, messageId: d.messageId, kind: 'waiting' };
}

/** The received letters of the last seven days against the seven before. */
export function weekChange(perDay: readonly [number, number, number][]) {
  const sum = (rows: readonly [number, number, number][], i: 1 | 2) => rows.reduce((s, r) => s + r[i], 0);
  const last = perDay.slice(-7);
  const before = perDay.slice(-14, -7);
  const received = sum(last, 1);
  const earlier = sum(before, 1);
  const percent = earlier ? Math.round(((received - earlier) / earlier) * 100) : 0;
  const mark = percent > 0 ? '▲' : percent < 0 ? '▼' : '•';
  return { received, sent: sum(last, 2), text: mark + ' ' + Math.abs(percent) + '% к прошлой неделе' };
}

export interface DayBars { day: number; from: number; received: number; sent: number; receivedPart: number; sentPart: number; label: string; title: string }
/** One pair of bars per day, scaled to the largest value of all. */
export function dayBars(perDay: readonly [number, number, number][], today: number): DayBars[] {
  const top = Math.max(1, ...perDay.flatMap((r) => [r[1], r[2]]));
  return perDay.map(([day, received, sent]) => {
    const from = dayStart(day);
    return {
      day, from, received, sent, receivedPart: received / top, sentPart: sent / top,
      label: day === today ? 'сег' : shortWeekdays[moscow(from).getUTCDay()],
      title: dayMonth(from) + ': пришло ' + received + ', отправлено ' + sent + ' — показать письма за день',
    };
  });
}

export function weekDayTitle(day: number, today: number): string {
  if (day === today) return 'Сегодня';
  if (day === today + 1) return 'Завтра';
  const text = shortDay(dayStart(day));
  return text[0].toUpperCase() + text.slice(1);
}
/** The days with anything on them: up to three meetings and three deadlines each, and how many more. */
export function weekRows(week: readonly WeekDay[], today: number) {
  return week.filter((d) => d.events.length || d.deadlines.length).map((d) => ({
    day: d.day, title: weekDayTitle(d.day, today), events: d.events.slice(0, 3), deadlines: d.deadlines.slice(0, 3),
    more: Math.max(0, d.events.length - 3) + Math.max(0, d.deadlines.length - 3),
  }));
}

export const ringRadius = 38;
/** The task ring's segments as stroke dash lengths along its circumference, in order. */
export function ringSegments(todo: number, waiting: number, done: number) {
  const circumference = 2 * Math.PI * ringRadius;
  const total = Math.max(1, todo + waiting + done);
  let offset = 0;
  return ([['todo', todo], ['waiting', waiting], ['done', done]] as const).map(([focus, n]) => {
    const length = (n / total) * circumference;
    const segment = { focus, n, length, gap: circumference - length, offset: -offset };
    offset += length;
    return segment;
  });
}

export function senderBars(top: readonly [string, string, number][]) {
  const most = Math.max(1, ...top.map((s) => s[2]));
  return top.map(([name, addr, count]) => ({ name, addr, count, part: count / most }));
}

/** A counter's value `t` (0…1) of the way from `from` to `to`, easing out. */
export function eased(from: number, to: number, t: number): number {
  const k = 1 - Math.pow(1 - Math.min(1, Math.max(0, t)), 3);
  return Math.round(from + (to - from) * k);
}

export const chimeKey = (now: number): string => 'vrk-chime-' + dayText(now) + '-' + partOfDay(moscowHour(now));
/** The chime plays when it is on and has not played in this part of the day yet. */
export const chimeDue = (setting: string | null, played: string | null): boolean => setting === '1' && !played;
