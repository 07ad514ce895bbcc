// How the calendar's events read and sit: which belong to a day, the columns of
// overlapping meetings in the time grid, box sizes, categories and their colours, answer
// and state labels, and the questions before removing or cancelling. The stretch of days
// shown is calendarPeriod.ts; the back end expands recurrences, never this file.

import { clockTime } from '../mail/invitation';
import { plural } from '../planner/russianDates';
import { addDays, sameDay, startOfDay } from './calendarPeriod';

export interface CalEvent {
  uid: string; summary: string; start: number; end: number; allDay: boolean; status: string;
  location: string; url: string; conference: string; attendees: string[]; organizer: string; organizerName: string;
  description: string; rrule: string; replies: [string, string][];
}

export interface CalItem {
  accountId: string; event: CalEvent; response: string; messageId?: number | null; orphan?: boolean; also?: string[];
}

/** A stable key for one occurrence: a series answers many items with one uid. */
export const itemKey = (i: CalItem) => `${i.accountId}|${i.event.uid}|${i.event.start}`;

const dayBounds = (day: Date): [number, number] => [startOfDay(day).getTime() / 1000, addDays(startOfDay(day), 1).getTime() / 1000];
const overlaps = (e: CalEvent, [from, to]: [number, number]) => e.start < to && e.end > from;
const beginsOn = (e: CalEvent, day: Date) => sameDay(new Date(e.start * 1000), day);
const byStart = (a: CalItem, b: CalItem) => a.event.start - b.event.start;

/** The events a list or a month cell shows for a day: all-day ones that cover it and timed ones that begin on it. */
export function itemsOfDay(items: readonly CalItem[], day: Date): CalItem[] {
  const bounds = dayBounds(day);
  return items.filter((i) => overlaps(i.event, bounds) && (i.event.allDay || beginsOn(i.event, day))).sort(byStart);
}

export const allDayOf = (items: readonly CalItem[], day: Date) =>
  items.filter((i) => i.event.allDay && overlaps(i.event, dayBounds(day))).sort(byStart);

export const timedOf = (items: readonly CalItem[], day: Date) =>
  items.filter((i) => !i.event.allDay && beginsOn(i.event, day)).sort(byStart);

// The time grid: hours 07 to 23, 64 pixels each.
export const firstHour = 7;
export const gridHours = Array.from({ length: 17 }, (_, i) => firstHour + i);
export const hourPx = 64;
export const openScrollPx = 96;

export function offsetPx(unix: number): number {
  const d = new Date(unix * 1000);
  return (d.getHours() - firstHour + d.getMinutes() / 60) * hourPx;
}

export const boxHeight = (e: Pick<CalEvent, 'start' | 'end'>) => Math.max(28, ((e.end - e.start) / 3600) * hourPx - 3);

export type BoxSize = 'xs' | 'sm' | 'md' | 'lg';
export const boxSize = (height: number): BoxSize => (height < 38 ? 'xs' : height < 60 ? 'sm' : height < 96 ? 'md' : 'lg');

export interface Placed { item: CalItem; column: number; columns: number }

/**
 * Side by side placement of a day's timed events: each takes the first column whose last
 * event has ended by its start; its width is shared by as many columns as the widest
 * group of events it overlaps needs.
 */
export function placeColumns(timed: readonly CalItem[]): Placed[] {
  const sorted = [...timed].sort(byStart);
  const lastEnd: number[] = [];
  const column = sorted.map((i) => {
    let c = lastEnd.findIndex((end) => end <= i.event.start);
    if (c < 0) c = lastEnd.length;
    lastEnd[c] = i.event.end;
    return c;
  });
  return sorted.map((item, k) => {
    let widest = column[k];
    sorted.forEach((o, j) => {
      if (o.event.start < item.event.end && o.event.end > item.event.start) widest = Math.max(widest, column[j]);
    });
    return { item, column: column[k], columns: widest + 1 };
  });
}

/** The part of a running event that has passed, 0 before and 1 after. */
export function progress(e: Pick<CalEvent, 'start' | 'end'>, now: number): number {
  if (e.end <= e.start) return now >= e.end ? 1 : 0;
  return Math.min(1, Math.max(0, (now - e.start) / (e.end - e.start)));
}

/** The user's own addresses, lower-cased: the mailboxes' and those the owner record adds. */
export function ownAddresses(mailboxes: readonly string[], ownerAddrs: readonly string[]): Set<string> {
  return new Set([...mailboxes, ...ownerAddrs].map((a) => a.trim().toLowerCase()).filter(Boolean));
}

export const organizedByUser = (e: CalEvent, own: Set<string>) => !e.organizer || own.has(e.organizer.trim().toLowerCase());

export interface Category { id: string; colour: string; label: string }

const categories: { id: string; colour: string; label: string; test: (e: CalEvent, own: boolean) => boolean }[] = [
  { id: 'cancelled', colour: 'var(--ev-cancel, #8a8f98)', label: 'отменена', test: (e) => e.status === 'cancelled' },
  { id: 'proposal', colour: 'var(--ev-proposal, #8b5cf6)', label: 'из предложений', test: (e) => e.uid.startsWith('proposal-') },
  { id: 'allday', colour: 'var(--ev-allday, #f08c2e)', label: 'весь день', test: (e) => e.allDay },
  { id: 'online', colour: 'var(--ev-online, #3b82f6)', label: 'онлайн', test: (e) => !!(e.url || e.conference) },
  { id: 'place', colour: 'var(--ev-place, #22a45d)', label: 'очно', test: (e) => !!e.location },
  { id: 'own', colour: 'var(--ev-own, #14b8a6)', label: 'моя', test: (e, own) => e.uid.startsWith('vorna-') && own },
  { id: 'other', colour: 'var(--ev-other, #ec4899)', label: 'встреча', test: () => true },
];

export function categoryOf(e: CalEvent, own: Set<string>): Category {
  const organizer = organizedByUser(e, own);
  const { id, colour, label } = categories.find((c) => c.test(e, organizer))!;
  return { id, colour, label };
}

export const legend: readonly Category[] = categories.map(({ id, colour, label }) => ({ id, colour, label }));

const answerMarks: Record<string, string> = { accepted: 'Вы идёте', tentative: 'Под вопросом', declined: 'Отказались' };
export const answerMark = (response: string) => answerMarks[response] ?? 'Ответа ещё не было';

const states: Record<string, string> = { accepted: 'Вы пойдёте', tentative: 'Под вопросом', declined: 'Вы отказались' };
export const stateLabel = (i: CalItem) => (i.event.status === 'cancelled' ? 'Отменено' : states[i.response] ?? 'Ждёт ответа');

export const orphanTooltip = 'Нет в календаре провайдера — возможно, удалена там. Напоминания нет';

export const timeRange = (e: Pick<CalEvent, 'start' | 'end' | 'allDay'>) =>
  e.allDay ? 'весь день' : `${clockTime(e.start)}–${clockTime(e.end)}`;

/** The line under an event box's title. */
export function boxLine(e: CalEvent, own: Set<string>): string {
  let line = timeRange(e);
  if (e.url || e.conference) line += ' · онлайн';
  else if (e.location) line += ' · ' + e.location;
  if (e.attendees?.length) line += ` · ${e.attendees.length} уч.`;
  if (!organizedByUser(e, own)) line += ' · ' + (e.organizerName || e.organizer);
  return line;
}

const replyWords: Record<string, string> = { accepted: '— принял', declined: '— отклонил', tentative: '— под вопросом' };

/** What an attendee answered; waiting shows only to the organizer, who is the one waiting. */
export function attendeeAnswer(e: CalEvent, address: string, organizer: boolean): string {
  const found = (e.replies ?? []).find(([a]) => a.toLowerCase() === address.toLowerCase());
  const word = found ? replyWords[found[1].toLowerCase()] : undefined;
  return word ?? (organizer ? '— ждём ответа' : '');
}

const days = ['день', 'дня', 'дней'] as const;
const weeks = ['неделю', 'недели', 'недель'] as const;
const months = ['месяц', 'месяца', 'месяцев'] as const;
const years = ['год', 'года', 'лет'] as const;
const weekdayNames: Record<string, string> = { MO: 'пн', TU: 'вт', WE: 'ср', TH: 'чт', FR: 'пт', SA: 'сб', SU: 'вс' };

/** A repetition rule in words, or "" for a single event or a rule it cannot read. */
export function recurrenceWords(rrule: string): string {
  const parts = Object.fromEntries((rrule ?? '').split(';').map((p) => p.split('=') as [string, string]).filter((p) => p.length === 2)
    .map(([k, v]) => [k.toUpperCase(), v.toUpperCase()]));
  const n = Math.max(1, Number(parts.INTERVAL) || 1);
  const every = (forms: readonly [string, string, string]) =>
    n === 1 ? `Каждый ${forms[0]}`.replace('Каждый неделю', 'Каждую неделю') : `Раз в ${n} ${plural(n, forms)}`;
  let words: string;
  switch (parts.FREQ) {
    case 'DAILY': words = every(days); break;
    case 'WEEKLY': {
      const byDay = (parts.BYDAY ?? '').split(',').filter((d) => d in weekdayNames);
      words = byDay.join(',') === 'MO,TU,WE,TH,FR' && n === 1 ? 'По будням' : every(weeks);
      if (byDay.length && words !== 'По будням') words += ': ' + byDay.map((d) => weekdayNames[d]).join(', ');
      break;
    }
    case 'MONTHLY': words = every(months); break;
    case 'YEARLY': words = every(years); break;
    default: return '';
  }
  const until = /^(\d{4})(\d{2})(\d{2})/.exec(parts.UNTIL ?? '');
  if (until) words += `, до ${until[3]}.${until[2]}.${until[1]}`;
  if (Number(parts.COUNT) > 0) words += `, ${parts.COUNT} ${plural(Number(parts.COUNT), ['раз', 'раза', 'раз'])}`;
  return words;
}

const named = (e: CalEvent) => e.summary || 'Встреча';

/** The danger question before removing an event from the calendar, and its button. */
export function removeQuestion(e: CalEvent): { message: string; ok: string } {
  if (e.uid.startsWith('proposal-')) {
    return { message: `Удалить «${named(e)}» из календаря? Она будет в корзине 30 дней — её можно вернуть.`, ok: 'Удалить' };
  }
  return {
    message: `Убрать «${named(e)}» из календаря? Организатор ничего не получит — чтобы отказаться, нажмите «Не пойду». `
      + 'Если встречу перенесут, она появится снова; вернуть её можно из корзины.',
    ok: 'Убрать',
  };
}

export function cancelQuestion(e: CalEvent): string {
  const n = e.attendees?.length ?? 0;
  return n
    ? `Отменить «${named(e)}»? Участникам (${n}) уйдёт письмо об отмене, встреча снимется у них в календаре.`
    : `Отменить «${named(e)}»?`;
}

/** Up to three chips of a month cell and how many more there are. */
export function cellChips(dayItems: readonly CalItem[]): { shown: CalItem[]; more: number } {
  return { shown: dayItems.slice(0, 3), more: Math.max(0, dayItems.length - 3) };
}

/** The tooltip of a day in a small month: the count and the first three titles. */
export function dayDotsTitle(dayItems: readonly CalItem[]): string {
  return `${dayItems.length} встреч: ` + dayItems.slice(0, 3).map((i) => named(i.event)).join(', ');
}

/** Keys pressed while typing belong to the field, not to the selected event. */
export function typingIn(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (/^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName ?? '') || el.isContentEditable === true);
}
